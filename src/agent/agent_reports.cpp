// The agent's reporting operations: route timings, request counts, session metrics, routes and
// logins.
#include "agent/agent.h"

namespace zanthagent::agent {

void Agent::register_route_timing(std::string_view route_id, std::uint64_t elapsed) {
    // The view is copied into a string here, so the metrics do not depend on the caller's buffer.
    features_->metrics()->register_route_timing(std::string(route_id), elapsed);
}

void Agent::register_request(std::uint64_t elapsed) { features_->metrics()->register_request(elapsed); }

// Session tracks are kept only while session-hijacking protection is on.
void Agent::report_session_metric(std::string session_id, std::optional<std::string> user_id, std::string user_agent,
                                  std::string address) {
    // The flag is read on each call, so switching the protection on or off takes effect with the
    // next report. While it is off, the session data is dropped here.
    if (!features_->enablements().session_hijacking.load()) return;
    features_->metrics()->register_session_metric(std::move(session_id), std::move(user_id), std::move(user_agent),
                                                  std::move(address));
}

void Agent::report_routes(std::vector<features::routes::routes::RouteInfo> routes) {
    features_->routes()->apply(std::move(routes));
}

std::optional<exports::internal::LoginFraudApplyRsp> Agent::report_login(features::login_fraud::LoginInfo login) {
    const auto reporter = features_->login_fraud_reporter();
    // Without a reporter there is no answer at all, which a caller can tell apart from an answer
    // whose `created` is 0.
    if (reporter == nullptr) return std::nullopt;
    // The app id and the password key both come from the first configured application.
    const auto& app = config_.applications.first;
    const std::uint32_t created =
        reporter->report(std::move(login), {app.app_id, app.password_hmac_key}, *event_sender_, *logger_);
    return exports::internal::LoginFraudApplyRsp{created, std::nullopt};
}

}  // namespace zanthagent::agent
