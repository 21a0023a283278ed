// The agent's reporting operations: route timings, request counts, session metrics, routes and
// logins.
#include "agent/agent.h"

namespace zanthagent::agent {

void Agent::register_route_timing(std::string_view, std::uint64_t) {}

void Agent::register_request(std::uint64_t) {}

void Agent::report_session_metric(std::string, std::optional<std::string>, std::string, std::string) {}

void Agent::report_routes(std::vector<features::routes::routes::RouteInfo>) {}

std::optional<exports::internal::LoginFraudApplyRsp> Agent::report_login(features::login_fraud::LoginInfo) {
    return std::nullopt;
}

}  // namespace zanthagent::agent
