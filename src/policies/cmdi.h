// The command-injection policy ("cmdi"): rules that ignore, report or block the commands of a
// command line, by command name (or a name pattern holding "*"), optionally only under certain
// requests; and rules for command lines of two or more commands. Texts are kept as received: the
// inspector compares actions exactly ("ignore", "report", "block"; anything else counts as ignore).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "policies/rules.h"
#include "util/result.h"

namespace zanthagent::policies::cmdi {

struct CommandRule {
    std::string action;
    std::string rule_id;
    // None: a default rule for every command.
    std::optional<std::string> command;
    // None: every request.
    std::optional<rules::PathPredicate> path;

    bool operator==(const CommandRule&) const = default;
};

struct Data {
    std::optional<bool> collect_full_commandline;
    std::optional<std::vector<CommandRule>> command_rules;
    std::optional<std::vector<CommandRule>> compound_statement_rules;

    bool operator==(const Data&) const = default;
};

struct CommandInjectionPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    // None: no rules, no command line is judged.
    std::optional<Data> data;

    bool operator==(const CommandInjectionPolicy&) const = default;
};

// Reads the "cmdi" member of a policy set.
Result<CommandInjectionPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::cmdi

template <>
struct zanthagent::json::Record<zanthagent::policies::cmdi::CommandRule> {
    using P = zanthagent::policies::cmdi::CommandRule;
    static constexpr std::string_view name = "CommandRule";
    static constexpr auto fields = std::make_tuple(required("action", &P::action), required("rule_id", &P::rule_id),
                                                   optional("command", &P::command), optional("path", &P::path));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::cmdi::Data> {
    using P = zanthagent::policies::cmdi::Data;
    static constexpr std::string_view name = "Data";
    static constexpr auto fields = std::make_tuple(optional("collect_full_commandline", &P::collect_full_commandline),
                                                   optional("command_rules", &P::command_rules),
                                                   optional("compound_statement_rules", &P::compound_statement_rules));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::cmdi::CommandInjectionPolicy> {
    using P = zanthagent::policies::cmdi::CommandInjectionPolicy;
    static constexpr std::string_view name = "CommandInjectionPolicy";
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id),
                                                   required("version", &P::version), optional("data", &P::data));
};
