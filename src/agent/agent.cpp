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

exports::internal::AppFirewallApplyResponse Agent::evaluate_errors_and_database_sensor(
    const exports::ffi::RequestResponseFfi&, const exports::ffi::RequestResponseFfi&) {
    return {};
}

exports::internal::AppFirewallApplyResponse Agent::evaluate_errors_and_database_sensor(
    const exports::jni::RequestResponseJni&, const exports::jni::ErrorsAndDatabaseSensorInputJni&) {
    return {};
}

void Agent::update_policies(PolicySet) {}

PolledPolicies Agent::poll_new_policies() { return NothingWaiting{}; }

bool Agent::keeps_policy_updates() const { return config_.push_enablements; }

features::EnablementHints Agent::enablement_hints() const {
    features::EnablementHints hints;
    // Route and path discovery reports are on until a policy turns them off.
    hints.system_send_routes = true;
    hints.system_send_lfi_path_discovery = true;
    return hints;
}

Agent::BlockStatus Agent::patches_full_check(const exports::ffi::PatchesRequestFfi&) { return {}; }

Agent::BlockStatus Agent::patches_full_check(const exports::jni::RequestResponseJni&) { return {}; }

Agent::BlockStatus Agent::patches_quick_check(const std::optional<std::string>&, const std::optional<std::string>&,
                                              const std::optional<std::string>&) {
    return {};
}

Agent::BlockStatus Agent::suspicious_quick_check(features::patches::patches_feature::SuspiciousQuickCheckRequest) {
    return {};
}

features::cmdi::CommandInjectionApplyResults Agent::cmdi_inspect(const features::cmdi::CommandExeInfo&) { return {}; }

std::optional<std::string> Agent::report_cmdi_events(const features::cmdi::CommandExeInfo&,
                                                     const features::cmdi::CommandInjectionApplyResults&) {
    return std::nullopt;
}

bool Agent::file_access_apply(features::file_access::FileAccessRequest) { return false; }

exports::internal::HeadersRsp Agent::get_headers(exports::internal::HeadersReq) { return {}; }

exports::internal::HttpRedirectRsp Agent::check_http_redirect(exports::internal::HttpRedirectReq) { return {}; }

std::optional<std::string> Agent::js_agent_script_tag(std::string_view, std::string_view) const {
    return std::nullopt;
}

void Agent::register_route_timing(std::string_view, std::uint64_t) {}

void Agent::register_request(std::uint64_t) {}

void Agent::report_session_metric(std::string, std::optional<std::string>, std::string, std::string) {}

void Agent::report_routes(std::vector<features::routes::routes::RouteInfo>) {}

std::optional<exports::internal::LoginFraudApplyRsp> Agent::report_login(features::login_fraud::LoginInfo) {
    return std::nullopt;
}

std::optional<std::string> Agent::send_sanitized_events(std::vector<nlohmann::json>) { return std::nullopt; }

}  // namespace zanthagent::agent
