// The metrics, route and login exports.
#include <vector>

#include "exports/internal/bodies.h"
#include "features/login_fraud/login_info.h"
#include "features/routes/route_info.h"

namespace zanthagent::exports::internal {

namespace {

constexpr DocumentNames kLoginNames{"login_info_json", "LoginInfo"};

MaybeErrorRsp failed(std::string error) { return {std::move(error)}; }

// Registers one elapsed time twice over: against its route and in the agent's request record. Both
// report_metrics and report_route_timing pass through here, so a request that is sent to both
// exports is registered two times.
void register_timing(agent::Agent& agent, std::string_view route_id, std::uint64_t elapsed_ms) {
    agent.register_route_timing(route_id, elapsed_ms);
    agent.register_request(elapsed_ms);
}

}  // namespace

MaybeErrorRsp report_metrics(AgentHandle handle, Input metrics) {
    // The agent is entered before the document is read. With neither an agent nor a readable
    // document, the caller therefore gets the no-agent error.
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto req = read_document<ffi::MetricsRequest>(metrics, {"metrics_req_bytes as *const u8", "MetricsRequest"});
    if (!req) return failed(std::move(req).error());
    // A request without a route is still timed, under the route id "?". The view points into req,
    // so req has to outlive this call.
    register_timing(*agent, req->route_id ? std::string_view(*req->route_id) : std::string_view("?"),
                    req->elapsed_time);
    // An explicit is_authenticated wins; without one, the presence of a user_id decides. A user_id
    // of "u1" alone counts as authenticated, while the same user_id with is_authenticated false
    // does not.
    const bool authenticated = req->is_authenticated.value_or(req->user_id.has_value());
    // A missing or empty session_id only skips the session metric: the timing is already
    // registered and the answer still carries no error.
    if (authenticated && req->session_id && !req->session_id->empty()) {
        agent->report_session_metric(std::move(*req->session_id), std::move(req->user_id),
                                     req->user_agent.value_or(std::string()),
                                     req->remote_address.value_or(std::string()));
    }
    return {};
}

MaybeErrorRsp report_route_timing(AgentHandle handle, Input timing) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto req = read_document<RouteTimingReq>(timing, {"route_timing_bytes", "RouteTimingReq"});
    if (!req) return failed(std::move(req).error());
    register_timing(*agent, req->route_id, req->timing_ms);
    return {};
}

// Passes the session on as it was read: the tests for authentication and for an empty session_id
// that report_metrics makes are not repeated here.
MaybeErrorRsp report_session_metric(AgentHandle handle, Input session) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto req = read_document<SessionMetricReq>(session, {"session_metric_bytes", "SessionMetricReq"});
    if (!req) return failed(std::move(req).error());
    agent->report_session_metric(std::move(req->session_id), std::move(req->user_id), std::move(req->user_agent),
                                 std::move(req->ip));
    return {};
}

// Answers false alike for no agent, a null document and unreadable JSON, with no text to tell them
// apart. Nothing reaches the agent unless the whole list parses.
bool report_route_info(AgentHandle handle, Input routes) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr || routes.is_null()) return false;
    auto list = json::from_slice<std::vector<features::routes::routes::RouteInfo>>(routes.text());
    if (!list) return false;
    agent->report_routes(std::move(list).value());
    return true;
}

LoginFraudApplyRsp login_fraud_apply(AgentHandle handle, Input login) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return {0, no_agent_error()};
    auto info = read_document<features::login_fraud::LoginInfo>(login, kLoginNames);
    if (!info) return {0, std::move(info).error()};
    auto rsp = agent->report_login(std::move(info).value());
    // An agent that gives no result is not turned into an error here: the caller gets a default
    // response.
    return rsp ? std::move(*rsp) : LoginFraudApplyRsp{};
}

// Drops the response together with any error text, so the caller cannot tell a reported login from
// one that could not be read.
void report_login(AgentHandle handle, Input login) { (void)login_fraud_apply(handle, login); }

}  // namespace zanthagent::exports::internal
