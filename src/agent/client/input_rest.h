// The input service client: starts the events POST and the diagnostics
// upload; the caller awaits and judges the responses.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>

#include "agent/client/base_url.h"
#include "agent/client/file_body.h"
#include "agent/client/file_pool.h"
#include "agent/client/http_client.h"
#include "agent/logging/logger_delegate.h"
#include "util/result.h"

namespace zanthagent::agent::client::input_rest {

// The responses to these posts are judged by their status line; their bodies
// are only let arrive so that the connection can serve the next request. A
// longer body ends its exchange, and with it the connection, instead.
inline constexpr std::size_t kMaxUnreadBodyBytes = std::size_t{64} << 10;

// Receives a copy of every posted events body; fails with a text when it
// cannot take it.
using CaptureSender = std::function<Result<std::monostate, std::string>(const std::string& body)>;

class InputRestClient final : public EndpointBuilder {
public:
    // `input_url` is reduced to its origin (parse_base_url; its failure text
    // is the result). `agent_header` is the "ZanthAgent" value ("JVMAgent
    // 5.0.2"); `agent_uuid` the hyphenated lower-case uuid text.
    static Result<InputRestClient, std::string> create(std::string_view input_url, std::string api_key, std::string app_id,
                                                       std::string agent_header, std::string agent_uuid,
                                                       const asio::any_io_executor& loop, logging::Logger logger);

    const BaseUrl& base_url() const override { return base_url_; }
    const std::string& app_id() const override { return app_id_; }

    // Starts the POST of an encoded event batch to .../server_agent with
    // exactly "Content-Type", "Authorization" and "ZanthAgent".
    Result<PendingResponse, std::string> send_events_json(std::string body) const;

    // Starts the POST of a diagnostics package, streamed from `file`, to
    // .../server_agent/<uuid>/diagnostics?batch_id=<YYYYmmddTHHMMSS of `at`, UTC>.
    Result<PendingResponse, std::string> upload_diagnostics(FileBody file, std::chrono::sys_seconds at) const;

    void set_capture_sender(CaptureSender capture) { capture_sender_ = std::move(capture); }

    // The file pool of the client's loop: it streams the diagnostics files, and is where the
    // callers of upload_diagnostics open them.
    FilePool& file_pool() const { return *file_pool_; }

private:
    InputRestClient(BaseUrl base_url, std::string api_key, std::string app_id, std::string agent_header, HttpClient http_client,
                    FilePool& file_pool, logging::Logger logger, std::string agent_uuid)
        : base_url_(std::move(base_url)),
          api_key_(std::move(api_key)),
          app_id_(std::move(app_id)),
          agent_header_(std::move(agent_header)),
          http_client_(std::move(http_client)),
          file_pool_(&file_pool),
          logger_(std::move(logger)),
          agent_uuid_(std::move(agent_uuid)) {}

    BaseUrl base_url_;
    std::string api_key_;
    std::string app_id_;
    std::string agent_header_;
    HttpClient http_client_;
    FilePool* file_pool_;
    CaptureSender capture_sender_;
    logging::Logger logger_;
    std::string agent_uuid_;
};

// "%Y%m%dT%H%M%S" in UTC, for example 20240102T030405.
std::string batch_timestamp(std::chrono::sys_seconds at);

}  // namespace zanthagent::agent::client::input_rest
