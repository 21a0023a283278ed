// The agent's policy operations: applying policy sets, polling applied updates, enablement hints.
#include "agent/agent.h"

namespace zanthagent::agent {

// No feature set yet: an agent runs without features and keeps no policy updates for polling.
Agent::FeatureParts Agent::build_features(FeatureInputs) { return {}; }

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

}  // namespace zanthagent::agent
