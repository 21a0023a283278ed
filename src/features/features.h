// The feature set: the one object through which an agent holds the current state of every
// protection feature, and the policy update that rebuilds those states.
//
// Every state sits in its own Slot: readers on any thread load a snapshot without a lock and keep
// using it to the end of their call; an update builds a complete new state and swaps it in. Only
// the enablement flags and the file-access inspector's send-discovery switch are written in place.
// Updates run one at a time (the background policy task and host calls to update_policies never
// merge or swap at once).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/logging/logger_delegate.h"
#include "config/model/internal/agent_config.h"
#include "features/enablement_hints.h"
#include "features/feature_states.h"
#include "features/new_policies.h"
#include "features/slot.h"
#include "features/task_senders.h"
#include "policies/policies_data_untyped.h"
#include "policies/policy_cache.h"

namespace zanthagent::features {

class Features {
public:
    using Errors = std::vector<std::string>;

    // Builds every feature state without policy and applies the held (cached or preloaded) policy
    // set, logging each of its error texts as "Policy parse error: " and the text. Called once per
    // agent, on the thread that creates it, after the two channels are opened.
    static std::shared_ptr<Features> new_(const config::model::internal::AgentConfig& config,
                                          agent::logging::Logger logger, std::shared_ptr<NewPolicies> new_policies,
                                          TaskSenders task_senders, states::EventSender event_sender);

    Features(const Features&) = delete;
    Features& operator=(const Features&) = delete;

    // Applies a policy set from the service or the host: merges it into the policy cache (which
    // rewrites the cache file when needed), rebuilds the features of the kinds it carries, hands
    // it to the new-policies queue and, when it has a `last_id`, sends the policy-applied event.
    // An absent set means "no change". Returns the error texts, which the caller logs.
    Errors policies_updated(std::optional<policies::PoliciesDataUntyped> policies);
    // The rebuild and the hand-off (also used for the held set at construction).
    Errors policies_updated_internal(const policies::PoliciesDataUntyped& policies);
    // The rebuild alone: every kind in the set, in the fixed order.
    Errors update_features(const policies::PoliciesDataUntyped& policies);

    // ---- current states (snapshots) ------------------------------------------------------------
    std::shared_ptr<const states::PatternMatcherHolder> pattern_matcher_holder() const { return matcher_holder_; }
    std::shared_ptr<const states::Patches> patches() const { return patches_.load(); }
    // Null while no enabled command-injection policy is in force.
    std::shared_ptr<const states::CommandInjectionInspector> cmdi_inspector() const { return cmdi_inspector_.load(); }
    std::shared_ptr<const states::AppFirewallInspector> appfirewall_inspector() const {
        return appfirewall_inspector_->load();
    }
    // The slot itself, for holders that must see later replacements (the inspection task).
    const std::shared_ptr<Slot<states::AppFirewallInspector>>& appfirewall_inspector_slot() const {
        return appfirewall_inspector_;
    }
    std::shared_ptr<const states::JSAgent> js_agent() const { return js_agent_.load(); }
    std::shared_ptr<const states::Headers> headers() const { return headers_.load(); }
    std::shared_ptr<const states::HTTPRedirect> http_redirect() const { return http_redirect_.load(); }
    std::shared_ptr<const states::Routes> routes() const { return routes_; }
    std::shared_ptr<const states::FileAccessInspector> file_access_inspector() const {
        return file_access_inspector_->load();
    }
    const std::shared_ptr<Slot<states::FileAccessInspector>>& file_access_inspector_slot() const {
        return file_access_inspector_;
    }
    const std::shared_ptr<states::Metrics>& metrics() const { return metrics_; }
    // Null until a login policy was applied.
    std::shared_ptr<const login_fraud::LoginFraudReporter> login_fraud_reporter() const {
        return login_fraud_reporter_.load();
    }
    std::shared_ptr<const states::Diagnostics> diagnostics() const { return diagnostics_; }
    // Null when the agent has neither a cache directory nor a preload policy file.
    std::shared_ptr<const policies::PolicyCache> policy_cache() const { return policy_cache_.load(); }

    // ---- what the update reads and answers -----------------------------------------------------
    EnablementHints enablement_hints() const { return enablements_.hints(); }
    const EnablementFlags& enablements() const { return enablements_; }
    const std::shared_ptr<NewPolicies>& new_policies() const { return new_policies_; }
    const states::EventSender& event_sender() const { return event_sender_; }
    const TaskSenders& task_senders() const { return task_senders_; }
    const agent::logging::Logger& logger() const { return logger_; }

private:
    Features(agent::logging::Logger logger, std::shared_ptr<NewPolicies> new_policies, TaskSenders task_senders,
             states::EventSender event_sender);

    // The steps of update_features that need more than a few lines.
    void apply_http_redirect(const policies::PoliciesDataUntyped& set, Errors& errors);
    void apply_headers(const policies::PoliciesDataUntyped& set, Errors& errors);
    void apply_file_access(const policies::PoliciesDataUntyped& set, Errors& errors);
    void apply_system_enablements(const policies::PoliciesDataUntyped& set, Errors& errors);

    std::shared_ptr<const states::PatternMatcherHolder> matcher_holder_;
    Slot<states::Patches> patches_;
    Slot<states::CommandInjectionInspector> cmdi_inspector_;
    std::shared_ptr<Slot<states::AppFirewallInspector>> appfirewall_inspector_;
    Slot<states::JSAgent> js_agent_;
    Slot<states::Headers> headers_;
    Slot<states::HTTPRedirect> http_redirect_;
    std::shared_ptr<const states::Routes> routes_;
    std::shared_ptr<Slot<states::FileAccessInspector>> file_access_inspector_;
    std::shared_ptr<states::Metrics> metrics_;
    Slot<login_fraud::LoginFraudReporter> login_fraud_reporter_;
    std::shared_ptr<const states::Diagnostics> diagnostics_;
    Slot<policies::PolicyCache> policy_cache_;
    std::shared_ptr<NewPolicies> new_policies_;
    states::EventSender event_sender_;
    TaskSenders task_senders_;
    agent::logging::Logger logger_;
    EnablementFlags enablements_;

    // Serialises whole updates.
    std::mutex update_mu_;
};

}  // namespace zanthagent::features
