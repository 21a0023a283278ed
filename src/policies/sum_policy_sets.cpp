/*
 * Folds queued results into one running policy set and one list of errors, moving the contents out
 * of its by-value argument.
 */
#include "policies/sum_policy_sets.h"

namespace zanthagent::policies {

std::pair<std::optional<PoliciesDataUntyped>, std::vector<std::string>> sum_policy_sets(
    std::vector<PolicyUpdateResult> results, const agent::logging::Logger& logger) {
    using agent::logging::Level;
    std::optional<PoliciesDataUntyped> running;
    std::vector<std::string> errors;
    for (auto& result : results) {
        if (auto* applied = std::get_if<AppliedPolicies>(&result)) {
            // The first applied set is taken as it is; later ones are added with the running set
            // as the older operand, so queue order matters.
            running = running ? PoliciesDataUntyped::add(std::move(*running), std::move(applied->policies))
                              : std::move(applied->policies);
            for (auto& e : applied->errors) errors.push_back(std::move(e));
        } else {
            errors.push_back(std::move(std::get<std::string>(result)));
        }
        // Checking the level first avoids building the debug text when it would be dropped.
        if (logger && logger->enabled(Level::Debug)) {
            logger->log(Level::Debug, "zanthagent::agent",
                        running ? "Some(" + running->debug_string() + ")" : std::string("None"));
        }
    }
    return {std::move(running), std::move(errors)};
}

}  // namespace zanthagent::policies
