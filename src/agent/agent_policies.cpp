// The agent's policy operations: a policy set handed in by the host, and the polls of the applied
// updates kept for a host that asked for them (`push_enablements`).
#include <utility>

#include "agent/agent.h"
#include "features/features.h"
#include "features/new_policies.h"
#include "policies/sum_policy_sets.h"

namespace zanthagent::agent {

namespace {
constexpr std::string_view kPoliciesTarget = "zanthagent::agent";
}  // namespace

Agent::FeatureParts Agent::build_features(FeatureInputs inputs) {
    auto new_policies = features::NewPolicies::create(inputs.config.push_enablements);
    auto built = features::Features::new_(
        inputs.config, inputs.logger, new_policies,
        features::TaskSenders{std::move(inputs.discovered_paths), std::move(inputs.diagnostics)},
        inputs.event_sender.clone());
    return {std::move(new_policies), std::move(built)};
}

void Agent::update_policies(policies::PoliciesDataUntyped policies) {
    for (const auto& error : features_->policies_updated(std::move(policies))) {
        logger_->log(logging::Level::Error, kPoliciesTarget, error);
    }
}

PolledPolicies Agent::poll_new_policies() {
    PolledPolicies polled{NothingWaiting{}, {}};
    const auto& queue = features_->new_policies();
    if (!queue->enabled()) return polled;
    polled.taken = queue->take_all();
    if (polled.taken.empty()) return polled;

    // The taken updates stay whole in `taken`; the fold works on copies.
    auto [set, errors] = policies::sum_policy_sets(polled.taken.results(), logger_);
    if (!set) {
        polled.result = std::move(errors);
        return polled;
    }
    exports::internal::PoliciesEnablements updates;
    updates.policies = set->to_json_value();
    updates.enablements = features_->enablement_hints();
    polled.result = PolicyUpdates{std::move(updates), std::move(errors)};
    return polled;
}

bool Agent::keeps_policy_updates() const { return features_->new_policies()->enabled(); }

features::EnablementHints Agent::enablement_hints() const { return features_->enablement_hints(); }

}  // namespace zanthagent::agent
