/*
 * Builds and starts the request for an application's latest policies. create checks the base URL
 * and sets up the HTTP client on the given loop; get_policies then forms the URL, adds the
 * authorization header, checks the request and starts it. The response is left to the caller to
 * await.
 */
#include "agent/client/agent_mgmt.h"

namespace zanthagent::agent::client::agent_mgmt {

namespace {
constexpr std::string_view kTarget = "zanthagent::agent::client::agent_mgmt";
}  // namespace

Result<AgentManagementServiceClient, std::string> AgentManagementServiceClient::create(std::string_view api_url,
                                                                                       std::string api_key,
                                                                                       std::string app_id,
                                                                                       const asio::any_io_executor& loop,
                                                                                       logging::Logger logger) {
    // A bad URL ends creation here, before an HTTP client is made.
    auto base = parse_base_url(api_url);
    if (!base) return Err{std::move(base.error())};
    if (logger->enabled(logging::Level::Debug)) {
        logger->log(logging::Level::Debug, kTarget,
                    "Creating an agent-management-service client with the endpoint " + base->as_str());
    }
    return AgentManagementServiceClient(std::move(*base), std::move(api_key), std::move(app_id),
                                        create_http_client(loop), std::move(logger));
}

// Application id "a1", parameters "v=2" and last id 7 give the path
// "/agents/api/v1/apps/a1/policies/latest?v=2&last_id=7". The id and the parameters go in as
// given, with no percent-encoding here, so they must arrive in URL form.
std::string AgentManagementServiceClient::policies_url(std::string_view version_params, std::uint64_t last_id) const {
    std::string path = "/agents/api/v1/apps/";
    path += app_id_;
    path += "/policies/latest?";
    path += version_params;
    path += "&last_id=";
    path += std::to_string(last_id);
    return base_url_.join(path);
}

Result<PendingResponse, std::string> AgentManagementServiceClient::get_policies(std::string_view version_params,
                                                                              std::uint64_t last_id) const {
    Request request;
    request.method = "GET";
    request.url = policies_url(version_params, last_id);
    if (logger_->enabled(logging::Level::Debug)) {
        logger_->log(logging::Level::Debug, kTarget, "Sending policy request to " + request.url);
    }
    request.headers = {{"Authorization", "Bearer " + api_key_}};
    // An empty text means the request can be formed; anything else is returned as the error and
    // nothing is started.
    if (auto problem = request_problem(request); !problem.empty()) return Err{std::move(problem)};
    return http_client_.start(std::move(request));
}

}  // namespace zanthagent::agent::client::agent_mgmt
