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

Agent::Agent(const AgentConfig& config, logging::Logger logger) : config_(config), logger_(std::move(logger)) {
    auto [event_sender, event_queue] = channel::bounded<events::EventPtr>(eventsender::kEventQueueCapacity);
    auto [path_sender, path_queue] =
        channel::bounded<features::states::PathDiscoveryRecord>(features::TaskSenders::kPathDiscoveryCapacity);
    auto [diagnostics_sender, diagnostics_queue] =
        channel::bounded<features::states::DiagnosticsPackage>(features::TaskSenders::kDiagnosticsCapacity);
    event_queue_ = std::move(event_queue);
    path_discovery_queue_ = std::move(path_queue);
    diagnostics_queue_ = std::move(diagnostics_queue);
    features_ = features::Features::new_(
        config_, logger_, features::NewPolicies::create(config_.push_enablements),
        features::TaskSenders{std::move(path_sender), std::move(diagnostics_sender)},
        eventsender::RefactoredEventSender(std::move(event_sender), config_.applications.first.hmac_key, logger_));
}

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
