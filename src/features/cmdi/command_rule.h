// One command-injection rule of the policy, compiled: its action, the command it names (a literal
// name, or a name pattern where "*" stands for any text), and the requests it is limited to.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/rules/request_path.h"
#include "policies/cmdi.h"
#include "regex/regex.h"

namespace zanthagent::features::cmdi {

// Ordered: a greater action wins among rules of equal rank.
enum class CommandAction : std::uint8_t { Ignore = 0, Report = 1, Block = 2 };

// "block" and "report" exactly; every other text, "Block" included, is Ignore.
CommandAction parse_action(std::string_view action);

struct CommandRuleInternal {
    std::string rule_id;
    // Upper-cased where command names compare ignoring case.
    std::optional<std::string> command;
    rules::RequestPath path;
    // Present when the command holds "*" and the pattern derived from it compiles; a rule whose
    // pattern does not compile names its command literally.
    std::optional<regex::Regex> command_glob;
    CommandAction action = CommandAction::Ignore;

    // Never fails.
    static CommandRuleInternal from_policy(policies::cmdi::CommandRule rule, bool upper_case_command);
};

// The rank of rules: one naming a command above one without, then by request path, then by action.
// The rule id and the command text take no part.
std::weak_ordering compare_rank(const CommandRuleInternal& a, const CommandRuleInternal& b);

// The pattern of a rule command holding "*": "*" becomes ".*", the characters # $ & ( ) + - . ? [ ]
// ^ { | } ~ are escaped, and a character after a backslash is copied as it stands.
std::string glob_pattern(std::string_view command);

}  // namespace zanthagent::features::cmdi
