/*
 * Builds the two POSTs made to the input service, a JSON event batch and a diagnostics file, and
 * hands them to the HTTP client. Both share the base URL, key and agent header stored by create.
 * An Err from either means the request was refused before anything was sent; otherwise the
 * exchange runs only when the caller awaits the result.
 */
#include "agent/client/input_rest.h"

#include <ctime>

#include "util/str.h"

namespace zanthagent::agent::client::input_rest {

namespace {

constexpr std::string_view kTarget = "zanthagent::agent::client::input_rest";

}  // namespace

std::string batch_timestamp(std::chrono::sys_seconds at) {
    const std::time_t seconds = at.time_since_epoch().count();
    std::tm utc{};
    // The reentrant form fills the local `utc`, so concurrent calls share no buffer.
    gmtime_r(&seconds, &utc);
    char text[32];
    // A four-digit year gives 15 characters, well within the buffer.
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    return std::string(text, n);
}

Result<InputRestClient, std::string> InputRestClient::create(std::string_view input_url, std::string api_key, std::string app_id,
                                                             std::string agent_header, std::string agent_uuid,
                                                             const asio::any_io_executor& loop, logging::Logger logger) {
    // Parsed first, so a bad URL returns before a client or file pool is made.
    auto base = parse_base_url(input_url);
    if (!base) return Err{std::move(base.error())};
    if (logger->enabled(logging::Level::Debug)) {
        logger->log(logging::Level::Debug, kTarget, "Creating an input-rest client with the endpoint " + base->as_str());
    }
    return InputRestClient(std::move(*base), std::move(api_key), std::move(app_id), std::move(agent_header),
                           create_http_client(loop), FilePool::of(loop), std::move(logger), std::move(agent_uuid));
}

Result<PendingResponse, std::string> InputRestClient::send_events_json(std::string body) const {
    Request request;
    request.method = "POST";
    request.url = build_endpoint("/server_agent");
    // The guard spares building a second copy of a possibly large body when debug logging is off.
    if (logger_->enabled(logging::Level::Debug)) {
        logger_->log(logging::Level::Debug, kTarget, "Sending events to " + request.url);
        logger_->log(logging::Level::Debug, kTarget,
                     util::str::is_valid_utf8(body) ? "Sending events: " + body
                                                    : std::string("Error encoding UTF-8: invalid utf-8 sequence"));
    }
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + api_key_}, {"ZanthAgent", agent_header_}};
    // A line break in the key, for example, ends here with "invalid request header Authorization",
    // before the capture sees the body.
    if (auto problem = request_problem(request); !problem.empty()) {
        logger_->log(logging::Level::Error, kTarget, "Failed to create event-sending request: " + problem);
        return Err{std::move(problem)};
    }
    if (capture_sender_) {
        // Runs when the request is built, even if the result is never awaited. A failed capture is
        // logged and does not stop the send.
        if (auto captured = capture_sender_(body); !captured) {
            logger_->log(logging::Level::Error, kTarget, "Failed to send request body to capture channel: " + captured.error());
        }
    }
    // Moved only now, as the logging and the capture above still read it.
    request.body = std::move(body);
    // 64 << 10 is 65536 bytes, in place of the default 64 MiB.
    request.max_response_bytes = kMaxUnreadBodyBytes;
    return http_client_.start(std::move(request));
}

Result<PendingResponse, std::string> InputRestClient::upload_diagnostics(FileBody file,
                                                                         std::chrono::sys_seconds at) const {
    Request request;
    request.method = "POST";
    request.url = build_endpoint("/server_agent/" + agent_uuid_ + "/diagnostics?batch_id=" + batch_timestamp(at));
    logger_->log(logging::Level::Info, kTarget, "Uploading diagnostics package to " + request.url);
    request.headers = {{"Content-Type", "application/octet-stream"}, {"Authorization", "Bearer " + api_key_}, {"ZanthAgent", agent_header_}};
    // Must precede the move of `file` below, which empties its length. The size is the one
    // measured on opening; a file without a known length gets no such header here.
    if (const auto length = file.length()) request.headers.push_back({"Content-Length", std::to_string(*length)});
    // Returning here destroys `file`, which closes its descriptor; the problem is not logged, only
    // returned.
    if (auto problem = request_problem(request); !problem.empty()) return Err{std::move(problem)};
    request.body_file.emplace(std::move(file));
    request.max_response_bytes = kMaxUnreadBodyBytes;
    return http_client_.start(std::move(request));
}

}  // namespace zanthagent::agent::client::input_rest
