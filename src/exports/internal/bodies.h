// The export bodies, shared by the C entry points and the JNI methods. Each takes the caller's
// arguments and builds its answer document; the frame around it (containment, copy-out) belongs
// to the binding that calls it.
#pragma once

#include <cstdint>

#include "exports/internal/agent_handle.h"
#include "exports/internal/frame.h"
#include "exports/internal/messages.h"
#include "exports/models/cmdi_file_access.h"
#include "exports/models/create_agent.h"
#include "exports/models/maybe_error.h"
#include "exports/models/patches.h"
#include "exports/models/policies.h"
#include "exports/models/reports.h"
#include "exports/models/request_response.h"
#include "exports/models/response_headers.h"
#include "features/new_policies.h"

namespace zanthagent::exports::internal {

// ---- lifecycle ----------------------------------------------------------------------------------
CreateAgentRsp create_agent(Input request);

// create_agent in its containment scope, with the handle of the agent it created, if any: a
// binding that cannot deliver the answer releases that agent (discard_created_agent) rather than
// leave it running behind a handle nobody received.
struct CreatedAgent {
    Outcome outcome;
    std::optional<std::int64_t> handle;
};
CreatedAgent create_agent_contained(Input request) noexcept;
void discard_created_agent(const CreatedAgent& created) noexcept;
// 1 for a null handle; otherwise frees the agent once no call is inside it (see agent_handle.h)
// and answers 0, or 2 when the agent's background side could not be stopped or ended with an
// internal fault.
std::int32_t free_agent(AgentHandle handle) noexcept;
MaybeErrorRsp flush_events(AgentHandle handle);

// ---- policies -----------------------------------------------------------------------------------
UpdatePoliciesRsp update_policies(AgentHandle handle, Input policies);

// A poll's answer with the applied updates it took. The binding calls `delivered` once the answer
// reached the caller; an answer that did not (null or too small a buffer, a contained fault)
// leaves the updates waiting for the next poll.
struct PollAnswer {
    Outcome outcome = Outcome::fault();
    features::TakenPolicyUpdates taken;

    void delivered() noexcept { taken.delivered(); }
};
PollAnswer poll_new_policies(AgentHandle handle) noexcept;
// Waits, polling every 100 ms, until an update or an error is there to answer; answers "{}" at
// once for an agent that keeps no updates, and as soon as free_agent begins on the agent.
PollAnswer request_policies(AgentHandle handle) noexcept;
// The C result of a poll answer copied into buf (copy_out), marking it delivered when it fitted.
std::int32_t deliver_poll(PollAnswer answer, std::uint8_t* buf, std::uint64_t capacity) noexcept;

// ---- application firewall -----------------------------------------------------------------------
AppFirewallApplyResponse appfirewall_apply(AgentHandle handle, Input request);
AppFirewallApplyResponse perform_app_firewall_inspection(AgentHandle handle, Input request);
AppFirewallApplyResponse apply_app_firewall_on_errors_and_database_sensor(AgentHandle handle, Input sensor_input);

// ---- virtual patches ----------------------------------------------------------------------------
PatchesResponse patches_inspect_request(AgentHandle handle, Input request);
PatchesResponse patches_inspect_request_jni(AgentHandle handle, Input request);
PatchesResponse patches_is_request_suspicious(AgentHandle handle, Input request);
// The block status code (0 Ok, 1 Suspicious, 2 Blocked), -1 on any failure.
std::int32_t suspicious_quick_check(AgentHandle handle, Input request);

// ---- command execution and file access ----------------------------------------------------------
ffi::CommandInjectionApplyResponseFFI cmdi_apply(AgentHandle handle, Input command);
CommandInjectionApplyResponse get_command_injection_with_path_matches(AgentHandle handle, Input command);
FileAccessApplyResponse file_access_apply(AgentHandle handle, Input file_access);

// ---- response headers, redirects, script tag ----------------------------------------------------
HeadersRsp get_headers(AgentHandle handle, Input request);
HttpRedirectRsp check_http_redirect(AgentHandle handle, Input request);
JsAgentRsp get_js_agent_script_tag(AgentHandle handle, Input request);

// ---- metrics, routes, logins --------------------------------------------------------------------
MaybeErrorRsp report_metrics(AgentHandle handle, Input metrics);
MaybeErrorRsp report_route_timing(AgentHandle handle, Input timing);
MaybeErrorRsp report_session_metric(AgentHandle handle, Input session);
// True when the routes were handed to route discovery.
bool report_route_info(AgentHandle handle, Input routes);
LoginFraudApplyRsp login_fraud_apply(AgentHandle handle, Input login);
// The Java login report: the same work, nothing answered.
void report_login(AgentHandle handle, Input login);

// ---- logging, caller events, injection test -----------------------------------------------------
MaybeErrorRsp log_message(AgentHandle handle, Input message);
MaybeErrorRsp log_payload(AgentHandle handle, Input message);
MaybeErrorRsp send_sanitized_events(AgentHandle handle, Input events);
// Kept for the Java agent; path discovery runs in the background on its own.
MaybeErrorRsp start_path_discovery();
// 1 SQL injection, 2 cross-site scripting, 0 neither (or no test asked for, or no data).
std::int32_t check_injection(std::uint32_t flags, const std::uint8_t* data, std::uint64_t length) noexcept;

// ---- self-tests ---------------------------------------------------------------------------------
// The plain-text report, or an encoding failure for a missing or unreadable request.
Outcome test_agent(Input request);
MaybeErrorRsp test_event_sender(Input request);
MaybeErrorRsp test_policies(Input request);

// ---- configuration file -------------------------------------------------------------------------
MaybeErrorRsp generate_config_file_hmac_keys(Input request);

}  // namespace zanthagent::exports::internal
