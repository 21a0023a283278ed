// Small builders of command-injection policies for the tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "policies/cmdi.h"

namespace zanthagent::features::cmdi::testing {

using policies::cmdi::CommandInjectionPolicy;
using policies::cmdi::CommandRule;
using policies::rules::PathPredicate;

// A rule without a command names no program: among the command rules it can serve as the default
// rule, and a compound rule then shows no command in its match. Without a path it is not tied to a
// request path.
inline CommandRule rule(std::string action, std::string id, std::optional<std::string> command = std::nullopt,
                        std::optional<PathPredicate> path = std::nullopt) {
    return CommandRule{std::move(action), std::move(id), std::move(command), std::move(path)};
}

inline PathPredicate exact(std::string path) { return PathPredicate{std::move(path), std::nullopt, std::nullopt}; }

// The two lists stay apart, as they answer different questions. Setting collect alone does not
// enable an inspector: a rule that acts is needed too.
inline CommandInjectionPolicy policy(std::vector<CommandRule> command_rules,
                                     std::vector<CommandRule> compound_rules = {}, bool collect = false) {
    policies::cmdi::Data data;
    data.collect_full_commandline = collect;
    data.command_rules = std::move(command_rules);
    data.compound_statement_rules = std::move(compound_rules);
    return CommandInjectionPolicy{"p1", 1, std::move(data)};
}

}  // namespace zanthagent::features::cmdi::testing
