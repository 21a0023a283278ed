// The agent object behind an agent handle, as the exported interface sees it.
//
// Every export body reaches the agent's state and features through the operations below, and
// only through them: this class is the one place where the runtime, the policy store and the
// features plug into the exported interface. Until they do, each operation answers what an agent
// without policies answers: nothing matched, nothing to block, nothing to report.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/logging/logger_delegate.h"
#include "agent/stand_ins.h"
#include "exports/models/cmdi_file_access.h"
#include "exports/models/patches.h"
#include "exports/models/policies.h"
#include "exports/models/reports.h"
#include "exports/models/request_response.h"
#include "exports/models/response_headers.h"
#include "features/cmdi/command_exe_info.h"
#include "features/cmdi/results.h"
#include "features/enablement_hints.h"
#include "features/features.h"
#include "features/file_access/file_access_request.h"
#include "features/login_fraud/login_info.h"
#include "features/routes/route_info.h"
#include "policies/policies_data_untyped.h"
#include "util/result.h"

namespace zanthagent::agent {

// What a poll of the applied policy updates found.
struct PolicyUpdates {
    exports::internal::PoliciesEnablements updates;
    std::vector<std::string> errors;  // met while applying them
};
struct NothingWaiting {};
// What a poll answers (a failed poll carries its error texts), with the updates it took: they go
// back for the next poll unless `taken.delivered()` is called once the answer reached the host.
struct PolledPolicies {
    std::variant<std::vector<std::string>, NothingWaiting, PolicyUpdates> result;
    features::TakenPolicyUpdates taken;
};

class Agent {
public:
    using BlockStatus = features::patches::patches_feature::BlockStatus;

    // Builds the agent for a resolved configuration and its logger.
    static Result<std::unique_ptr<Agent>, std::string> new_internal(const AgentConfig& config,
                                                                    logging::Logger logger);

    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;
    ~Agent();

    const logging::LoggerDelegate& logger() const { return *logger_; }

    // ---- lifecycle -----------------------------------------------------------------------------
    // Fires the stop signal (once). True only when the signal existed but could not be delivered.
    bool stop();
    // Fires the flush signal, which exists once per agent. False when the background side no
    // longer listens; a second flush finds no signal and succeeds without effect.
    bool flush();
    // Waits for the background thread, once. True when it ended with an internal fault.
    bool join();

    // ---- application firewall ------------------------------------------------------------------
    // Offers a copy of the request to background inspection; an error text only the first time the
    // inspection queue is found closed.
    std::optional<std::string> inspect_request_response(const exports::ffi::RequestResponseFfi& request);
    std::optional<std::string> inspect_request_response(const exports::jni::RequestResponseJni& request);
    // Runs the error and database sensors now; detections become events, not answers.
    exports::internal::AppFirewallApplyResponse evaluate_errors_and_database_sensor(
        const exports::ffi::RequestResponseFfi& request, const exports::ffi::RequestResponseFfi& sensor_input);
    exports::internal::AppFirewallApplyResponse evaluate_errors_and_database_sensor(
        const exports::jni::RequestResponseJni& request,
        const exports::jni::ErrorsAndDatabaseSensorInputJni& sensor_input);

    // ---- policies ------------------------------------------------------------------------------
    // Applies the set now; its error texts go to the log.
    void update_policies(policies::PoliciesDataUntyped policies);
    // Takes every applied update waiting for the host, folded into one set with the current hints.
    PolledPolicies poll_new_policies();
    // Whether updates are kept for polling at all; without, polls never find anything.
    bool keeps_policy_updates() const;
    features::EnablementHints enablement_hints() const;

    // ---- virtual patches -----------------------------------------------------------------------
    // The full check; a Blocked status has sent its patches event.
    BlockStatus patches_full_check(const exports::ffi::PatchesRequestFfi& request);
    BlockStatus patches_full_check(const exports::jni::RequestResponseJni& request);
    // The address and destination rules alone; sends nothing.
    BlockStatus patches_quick_check(const std::optional<std::string>& remote_address,
                                    const std::optional<std::string>& method, const std::optional<std::string>& path);
    // The quick check on the client address the request names; a Blocked status has sent its event.
    BlockStatus suspicious_quick_check(features::patches::patches_feature::SuspiciousQuickCheckRequest request);

    // ---- command execution and file access -----------------------------------------------------
    // The command-injection inspector's results; the empty results without a policy.
    features::cmdi::CommandInjectionApplyResults cmdi_inspect(const features::cmdi::CommandExeInfo& info);
    // Sends the command-injection event of results that hold a match.
    std::optional<std::string> report_cmdi_events(const features::cmdi::CommandExeInfo& info,
                                                  const features::cmdi::CommandInjectionApplyResults& results);
    // True when the open is to be blocked; file-access events are sent here.
    bool file_access_apply(features::file_access::FileAccessRequest request);

    // ---- response headers, redirects, script tag -----------------------------------------------
    exports::internal::HeadersRsp get_headers(exports::internal::HeadersReq request);
    exports::internal::HttpRedirectRsp check_http_redirect(exports::internal::HttpRedirectReq request);
    // The script tag to insert into the response of this request, if the policy applies to it.
    std::optional<std::string> js_agent_script_tag(std::string_view method, std::string_view path) const;

    // ---- metrics, routes, logins, caller events ------------------------------------------------
    void register_route_timing(std::string_view route_id, std::uint64_t elapsed_ms);
    void register_request(std::uint64_t elapsed_ms);
    void report_session_metric(std::string session_id, std::optional<std::string> user_id, std::string user_agent,
                               std::string remote_address);
    void report_routes(std::vector<features::routes::routes::RouteInfo> routes);
    // The login answer, or none while no login policy provides a reporter.
    std::optional<exports::internal::LoginFraudApplyRsp> report_login(features::login_fraud::LoginInfo login);
    // Queues caller-built events unchanged; an error text names the last one that met a closed queue.
    std::optional<std::string> send_sanitized_events(std::vector<nlohmann::json> events);

private:
    Agent(const AgentConfig& config, logging::Logger logger);

    AgentConfig config_;
    logging::Logger logger_;
    std::shared_ptr<features::Features> features_;
    // The receiving ends of the agent's queues, held until a background thread drains them.
    eventsender::EventQueueReceiver event_queue_;
    agent::channel::Receiver<features::states::PathDiscoveryRecord> path_discovery_queue_;
    agent::channel::Receiver<features::states::DiagnosticsPackage> diagnostics_queue_;
};

}  // namespace zanthagent::agent
