/*
 * Compiles one policy rule into the form the inspector matches with, and defines the order in
 * which compiled rules beat each other. CommandRuleInternal::from_policy drives the helpers: it
 * maps the action, fixes the case of the command and derives a pattern if the command holds "*".
 */
#include "features/cmdi/command_rule.h"

#include <utility>

#include "util/str.h"

namespace zanthagent::features::cmdi {

CommandAction parse_action(std::string_view action) {
    if (action == "block") return CommandAction::Block;
    if (action == "report") return CommandAction::Report;
    return CommandAction::Ignore;
}

std::string glob_pattern(std::string_view command) {
    constexpr std::string_view kEscaped = "#$&()+-.?[]^{|}~";
    std::string out;
    out.reserve(command.size() * 2);
    bool after_backslash = false;
    for (const char c : command) {
        // Copied without escaping, so an escape already in the command survives: `\*` stays a
        // literal star, while `ls*.sh` becomes `ls.*\.sh`.
        if (after_backslash || c == '\\') {
            out += c;
        } else if (c == '*') {
            out += ".*";
        } else {
            if (kEscaped.find(c) != std::string_view::npos) out += '\\';
            out += c;
        }
        after_backslash = c == '\\';
    }
    return out;
}

CommandRuleInternal CommandRuleInternal::from_policy(policies::cmdi::CommandRule rule, bool upper_case_command) {
    CommandRuleInternal out;
    out.action = parse_action(rule.action);
    out.rule_id = std::move(rule.rule_id);
    if (rule.command) {
        out.command = upper_case_command ? util::str::to_upper_unicode(*rule.command) : std::move(*rule.command);
        // Built from the text after any upper-casing, so the pattern fits the upper-cased names it
        // is tested on.
        if (out.command->find('*') != std::string::npos) out.command_glob = regex::Regex::new_(glob_pattern(*out.command));
    }
    out.path = rules::optimize_path_predicate(rule.path);
    return out;
}

std::weak_ordering compare_rank(const CommandRuleInternal& a, const CommandRuleInternal& b) {
    if (const auto c = a.command.has_value() <=> b.command.has_value(); c != 0) return c;
    if (const auto c = a.path <=> b.path; c != 0) return c;
    return a.action <=> b.action;
}

}  // namespace zanthagent::features::cmdi
