// The agent-management service client: starts the request for an
// application's latest policy set; the caller awaits and judges the response.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "agent/client/base_url.h"
#include "agent/client/http_client.h"
#include "agent/logging/logger_delegate.h"
#include "util/result.h"

namespace zanthagent::agent::client::agent_mgmt {

class AgentManagementServiceClient {
public:
    // `api_url` is reduced to its origin (parse_base_url; its failure text is the result).
    static Result<AgentManagementServiceClient, std::string> create(std::string_view api_url, std::string api_key,
                                                                    std::string app_id, const asio::any_io_executor& loop,
                                                                    logging::Logger logger);

    // GET base + "/agents/api/v1/apps/" + app id + "/policies/latest?" +
    // `version_params` + "&last_id=" + `last_id`, with the one header
    // "Authorization: Bearer <api key>". Fails when the request cannot be formed.
    Result<PendingResponse, std::string> get_policies(std::string_view version_params, std::uint64_t last_id) const;

    // The URL get_policies would request.
    std::string policies_url(std::string_view version_params, std::uint64_t last_id) const;

    const BaseUrl& base_url() const { return base_url_; }

private:
    AgentManagementServiceClient(BaseUrl base_url, std::string api_key, std::string app_id, HttpClient http_client,
                                 logging::Logger logger)
        : base_url_(std::move(base_url)),
          api_key_(std::move(api_key)),
          app_id_(std::move(app_id)),
          http_client_(std::move(http_client)),
          logger_(std::move(logger)) {}

    BaseUrl base_url_;
    std::string api_key_;
    std::string app_id_;
    HttpClient http_client_;
    logging::Logger logger_;
};

}  // namespace zanthagent::agent::client::agent_mgmt
