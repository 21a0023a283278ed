// The log-line, payload-record and caller-event exports.
#include "exports/internal/bodies.h"
#include "exports/models/logging.h"

namespace zanthagent::exports::internal {

namespace {

// Shared by log_message and log_payload, which read the same kind of document.
constexpr DocumentNames kLogNames{"log_message", "LogMessage"};

MaybeErrorRsp failed(std::string error) { return {std::move(error)}; }

}  // namespace

// An error in the answer means that the agent or the document was missing or the document did not
// parse. It says nothing about whether the line was written.
MaybeErrorRsp log_message(AgentHandle handle, Input message) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto line = read_document<LogMessage>(message, kLogNames);
    if (!line) return failed(std::move(line).error());
    const auto level = to_logger_level(line->level);
    // The host's thread name stands where a line carries its module path.
    if (agent->logger().enabled(level)) agent->logger().log(level, line->thread, line->message);
    // A line whose level is not enabled is dropped and gets this same empty answer.
    return {};
}

// Uses only the message of the document: its level and thread are ignored, and no level check is
// made here, unlike in log_message. The document must still read as a full LogMessage.
MaybeErrorRsp log_payload(AgentHandle handle, Input message) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto line = read_document<LogMessage>(message, kLogNames);
    if (!line) return failed(std::move(line).error());
    agent->logger().log_payload("zanthagent::exports::internal", line->message);
    return {};
}

MaybeErrorRsp send_sanitized_events(AgentHandle handle, Input events) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto req = read_document<SendSanitizedEventsReq>(events, {"event_bytes", "SendSanitizedEventsReq"});
    if (!req) return failed(std::move(req).error());
    // The events are moved out of the request, so req->events must not be used afterwards. What
    // the agent returns becomes the answer's error.
    return {agent->send_sanitized_events(std::move(req->events))};
}

MaybeErrorRsp start_path_discovery() { return {}; }

}  // namespace zanthagent::exports::internal
