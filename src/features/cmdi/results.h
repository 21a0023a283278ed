// The judgement of one command execution by the command-injection rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace zanthagent::features::cmdi {

struct CommandInfo {
    std::string command;  // the command name, without its directory
    std::uint32_t arg_count = 0;
};

struct CommandInjectionMatch {
    std::string rule_id;
    std::optional<std::string> command;  // written as null when absent
};

// Empty results (nothing blocked, no commands, no matches) when no rule matched or no
// command-injection policy is in force.
struct CommandInjectionApplyResults {
    bool blocked = false;
    std::vector<CommandInfo> commands;
    std::vector<CommandInjectionMatch> matches;
    std::optional<std::string> full_commandline;  // written as null when absent
};

}  // namespace zanthagent::features::cmdi

namespace zanthagent::json {
template <>
struct Record<features::cmdi::CommandInfo> {
    using C = features::cmdi::CommandInfo;
    static constexpr std::string_view name = "CommandInfo";
    static constexpr auto fields = std::make_tuple(required("command", &C::command), required("arg_count", &C::arg_count));
};

template <>
struct Record<features::cmdi::CommandInjectionMatch> {
    using M = features::cmdi::CommandInjectionMatch;
    static constexpr std::string_view name = "CommandInjectionMatch";
    static constexpr auto fields = std::make_tuple(
        required("rule_id", &M::rule_id), required("command", &M::command));
};

template <>
struct Record<features::cmdi::CommandInjectionApplyResults> {
    using R = features::cmdi::CommandInjectionApplyResults;
    static constexpr std::string_view name = "CommandInjectionApplyResults";
    static constexpr auto fields = std::make_tuple(
        required("blocked", &R::blocked), required("commands", &R::commands), required("matches", &R::matches),
        required("full_commandline", &R::full_commandline));
};
}  // namespace zanthagent::json
