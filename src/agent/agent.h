// The agent object behind an agent handle, as the exported interface sees it.
//
// It owns the configuration, the feature set, the event sender, the inspection queue and the task
// manager with the background thread. Every export body reaches the agent's state and features
// through the operations below, and only through them: each runs the feature it names against the
// policies in force (a feature without its policy answers that nothing matched) and hands what is
// to be reported to the event sender or the background inspection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/async/task_manager.h"
#include "agent/eventsender/event_sender.h"
#include "agent/logging/logger_delegate.h"
#include "agent/logging/throttled_line.h"
#include "agent/queues.h"
#include "agent/config_text.h"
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

namespace zanthagent::features {
class Features;
// The applied policy sets waiting for the host to poll them (with the errors applying each gave).
class NewPolicies;
}  // namespace zanthagent::features

namespace zanthagent::agent {

// The agent's one lock: the task manager behind a mutex that remembers a fault raised while it
// was held, so that a later lock can warn about it.
class TaskManagerLock;

// The task manager, held locked; releases the lock when it goes out of scope. A fault that
// escapes while it is held leaves the lock poisoned.
class LockedTaskManager {
public:
    // Locks; a poisoned lock is reported to `logger` at Warn and used all the same.
    LockedTaskManager(TaskManagerLock& lock, const logging::LoggerDelegate& logger);
    LockedTaskManager(const LockedTaskManager&) = delete;
    LockedTaskManager& operator=(const LockedTaskManager&) = delete;
    ~LockedTaskManager();

    async::AsyncTaskManager& operator*() const;
    async::AsyncTaskManager* operator->() const { return &**this; }

private:
    TaskManagerLock& lock_;
    std::unique_lock<std::mutex> guard_;
    int uncaught_at_start_;
};

class TaskManagerLock {
public:
    explicit TaskManagerLock(async::AsyncTaskManager manager) : manager_(std::move(manager)) {}

private:
    friend class LockedTaskManager;
    std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
    async::AsyncTaskManager manager_;
};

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
    // Waits for the background thread, once, holding the task-manager lock. True when it ended
    // with an internal fault.
    bool join();
    // The task manager under the agent's one lock; a poisoned lock is warned about and used.
    LockedTaskManager lock_task_manager() const;

    const AgentConfig& config() const { return config_; }
    const eventsender::RefactoredEventSender& event_sender() const { return *event_sender_; }
    // Null until the feature set is built with the agent.
    const std::shared_ptr<features::Features>& features() const { return features_; }

    // ---- application firewall ------------------------------------------------------------------
    // Offers a copy of the request to background inspection; an error text only the first time the
    // inspection queue is found closed.
    std::optional<std::string> inspect_request_response(const exports::ffi::RequestResponseFfi& request);
    std::optional<std::string> inspect_request_response(const exports::jni::RequestResponseJni& request);
    // The same with a request the caller gives up, moved into the inspection record.
    std::optional<std::string> inspect_request_response(exports::ffi::RequestResponseFfi&& request);
    std::optional<std::string> inspect_request_response(exports::jni::RequestResponseJni&& request);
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

    // The eight "app_config_setting" events an agent reports when it starts, in their order.
    static std::vector<std::unique_ptr<events::Event>> startup_setting_events(const AgentConfig& config);

    // What the feature set is built with, and what building it gives the agent.
    struct FeatureInputs {
        const AgentConfig& config;
        const logging::Logger& logger;
        DiscoveredPathSender discovered_paths;
        DiagnosticsSender diagnostics;
        const eventsender::RefactoredEventSender& event_sender;
    };
    struct FeatureParts {
        std::shared_ptr<features::NewPolicies> new_policies;
        std::shared_ptr<features::Features> features;
    };
    // Builds the new-policies hand-off (a queue of five only when `push_enablements` is set) and
    // the feature set, which applies the cached or preloaded policies. Defined with the policy
    // operations.
    static FeatureParts build_features(FeatureInputs inputs);

private:
    Agent(const AgentConfig& config, logging::Logger logger);

    std::shared_ptr<features::Features> features_;
    AgentConfig config_;
    InspectionSender inspect_sender_;
    SanitizedEventSender sanitized_sender_;
    std::shared_ptr<eventsender::RefactoredEventSender> event_sender_;
    std::shared_ptr<TaskManagerLock> task_manager_;
    std::shared_ptr<features::NewPolicies> new_policies_;
    // The warnings that a virtual-patch check or a background inspection ran out of pattern
    // matching, at most one line a second each.
    std::shared_ptr<const logging::ThrottledLine> patches_ran_out_;
    std::shared_ptr<const logging::ThrottledLine> inspection_ran_out_;
    logging::Logger logger_;
    // Whether the closing of the inspection queue has still to be reported.
    std::shared_ptr<std::atomic<bool>> report_closed_once_;
};

}  // namespace zanthagent::agent
