// Folding the policy updates queued for a polling host into one set.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "agent/logging/logger_delegate.h"
#include "policies/policies_data_untyped.h"

namespace zanthagent::policies {

// A policy set that was applied, with the error texts its application produced.
struct AppliedPolicies {
    PoliciesDataUntyped policies;
    std::vector<std::string> errors;
};

// One queued update: an applied set, or the error text of an update that failed.
using PolicyUpdateResult = std::variant<AppliedPolicies, std::string>;

// Merges the queued sets oldest first (earlier set as the older operand of
// PoliciesDataUntyped::add) and joins their error texts in queue order. Logs the running set after
// each result at Debug under "zanthagent::agent". The set is absent when no result carried one.
std::pair<std::optional<PoliciesDataUntyped>, std::vector<std::string>> sum_policy_sets(
    std::vector<PolicyUpdateResult> results, const agent::logging::Logger& logger);

}  // namespace zanthagent::policies
