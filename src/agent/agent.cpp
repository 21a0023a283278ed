#include "agent/agent.h"

#include <utility>

namespace zanthagent::agent {

namespace {
constexpr std::string_view kTarget = "zanthagent::agent";
}  // namespace

Result<std::unique_ptr<Agent>, std::string> Agent::new_internal(const AgentConfig& config, logging::Logger logger) {
    logger->log(logging::Level::Info, kTarget, "libzanthagent Version " ZANTH_VERSION);
    return std::unique_ptr<Agent>(new Agent(config, std::move(logger)));
}

Agent::Agent(const AgentConfig& config, logging::Logger logger) : config_(config), logger_(std::move(logger)) {}

Agent::~Agent() = default;

// No background thread runs yet: stopping, flushing and joining always succeed.
bool Agent::stop() {
    logger_->log(logging::Level::Info, kTarget, "Shutting down...");
    return false;
}

bool Agent::flush() { return true; }

bool Agent::join() { return false; }

std::optional<std::string> Agent::inspect_request_response(const exports::ffi::RequestResponseFfi&) {
    return std::nullopt;
}

std::optional<std::string> Agent::inspect_request_response(const exports::jni::RequestResponseJni&) {
    return std::nullopt;
}

std::optional<std::string> Agent::send_sanitized_events(std::vector<nlohmann::json>) { return std::nullopt; }

}  // namespace zanthagent::agent
