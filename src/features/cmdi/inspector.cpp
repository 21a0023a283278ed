/*
 * Decides which policy rules a command line hits and whether it is to be blocked. new_ sorts the
 * policy once into exact names, name patterns, one catch-all and one compound-statement rule, and
 * notes whether there is anything to enforce. apply then parses the line, adds the compound rule
 * for two or more commands, and looks up each command by name, or through rule_for_pattern when
 * the name may itself be a shell pattern. The catch-all serves plain names that no other rule
 * fits.
 */
#include "features/cmdi/inspector.h"

#include <utility>

#include "features/cmdi/name_patterns.h"
#include "util/str.h"

namespace zanthagent::features::cmdi {
namespace {

// Keeps the greatest candidate; among equals the first one offered.
void keep_greatest(std::optional<CommandRuleInternal>& kept, CommandRuleInternal candidate) {
    if (!kept || compare_rank(candidate, *kept) > 0) kept = std::move(candidate);
}

// Returns a pointer to a rule and not a copy, so the list holding the candidate must outlive the
// result. On a tie `best` stays, which lets the earlier rule win.
const CommandRuleInternal* greater(const CommandRuleInternal* best, const CommandRuleInternal& candidate) {
    return best == nullptr || compare_rank(candidate, *best) > 0 ? &candidate : best;
}

std::optional<std::string> lower(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return util::str::to_lower_unicode(*text);
}

bool can_act(const CommandRuleInternal& rule) { return rule.action != CommandAction::Ignore; }

// Of two candidate rules, the one that blocks over one that reports; between equal actions, the
// one ranked first.
const CommandRuleInternal* acting_most(const CommandRuleInternal* best, const CommandRuleInternal& candidate) {
    // Action is compared before rank, the reverse of greater(): a low-ranked Block beats a
    // high-ranked Report.
    if (best == nullptr || candidate.action > best->action) return &candidate;
    return candidate.action == best->action && compare_rank(candidate, *best) > 0 ? &candidate : best;
}

}  // namespace

CommandInjectionInspector CommandInjectionInspector::new_(const policies::cmdi::CommandInjectionPolicy& policy,
                                                          const CommandLineGrammar& grammar) {
    CommandInjectionInspector inspector(grammar);
    if (!policy.data) return inspector;
    const auto& data = *policy.data;
    bool any_acting = false;
    if (data.command_rules) {
        for (const auto& policy_rule : *data.command_rules) {
            auto rule = CommandRuleInternal::from_policy(policy_rule, grammar.upper_case_commands);
            if (rule.command_glob) {
                // Ignoring rules are stored as well, since they can outrank an acting rule and
                // keep a command from reaching the catch-all; they just do not count as acting.
                any_acting |= can_act(rule);
                inspector.glob_rules_.push_back(std::move(rule));
            } else if (rule.command) {
                any_acting |= can_act(rule);
                // Only exact rules test the request, so only their predicates make apply prepare
                // path and method.
                inspector.reads_request_ |= rule.path.predicate.has_value();
                // Copied, not moved, so the rule still has its own command text when it goes into
                // the list.
                std::string key = *rule.command;
                inspector.exact_rules_[std::move(key)].push_back(std::move(rule));
            } else if (can_act(rule)) {
                // An ignoring rule without a command is dropped: with no catch-all, unmatched
                // commands are ignored anyway.
                keep_greatest(inspector.default_rule_, std::move(rule));
            }
        }
    }
    if (data.compound_statement_rules) {
        for (const auto& policy_rule : *data.compound_statement_rules) {
            if (policy_rule.action == "ignore") continue;
            keep_greatest(inspector.compound_rule_,
                          CommandRuleInternal::from_policy(policy_rule, grammar.upper_case_commands));
        }
    }
    inspector.collect_full_commandline_ = data.collect_full_commandline.value_or(false);
    // Named rules that all ignore do not enable the inspector by themselves, and apply then
    // returns before parsing.
    inspector.enabled_ = inspector.default_rule_ || inspector.compound_rule_ || any_acting;
    return inspector;
}

// Exact and pattern rules compete on rank alone; exact ones are tried first and so win ties. Null
// means that no rule fits, while an Ignore rule is returned like any other, so callers must tell
// the two apart.
const CommandRuleInternal* CommandInjectionInspector::rule_for(std::string_view key,
                                                                const std::optional<std::string>& path,
                                                                const std::optional<std::string>& method) const {
    const CommandRuleInternal* best = nullptr;
    if (const auto it = exact_rules_.find(key); it != exact_rules_.end()) {
        for (const auto& rule : it->second) {
            if (rule.path.matches(path, method)) best = greater(best, rule);
        }
    }
    // The request path only ranks pattern rules; it is not tested.
    for (const auto& rule : glob_rules_) {
        if (rule.command_glob->is_match(key)) best = greater(best, rule);
    }
    return best;
}

// What the shell will expand the pattern to is not known here, so each rule it could stand for is
// a candidate and the most severe action wins: if it meets one ignored name and one blocked name,
// the result blocks.
const CommandRuleInternal* CommandInjectionInspector::rule_for_pattern(std::string_view pattern,
                                                                        const std::optional<std::string>& path,
                                                                        const std::optional<std::string>& method) const {
    // A glob may match a file that no rule names: the catch-all rule is a candidate too.
    const CommandRuleInternal* best = default_rule_ ? &*default_rule_ : nullptr;
    for (const auto& [name, rules] : exact_rules_) {
        if (!patterns_meet(pattern, name, false)) continue;
        // Going through rule_for keeps the ranking and the request test for this name: where an
        // Ignore outranks a Block on the same name, that name counts as ignored.
        if (const auto* rule = rule_for(name, path, method)) best = acting_most(best, *rule);
    }
    for (const auto& rule : glob_rules_) {
        if (patterns_meet(pattern, *rule.command, true)) best = acting_most(best, rule);
    }
    return best;
}

CommandInjectionApplyResults CommandInjectionInspector::apply(const CommandExeInfo& info) const {
    CommandInjectionApplyResults results;
    if (!enabled_) return results;
    std::optional<std::string> path;
    std::optional<std::string> method;
    // Both stay unset when no exact rule has a request predicate, which saves the Unicode
    // lower-casing on each call.
    if (reads_request_) {
        path = lower(info.path);
        method = lower(info.method);
    }
    const auto parsed = grammar_.parse(info.command, info.non_shell_exec, nullptr);

    // A line of many commands may match a rule with each: the room is taken once, not regrown.
    if (parsed.size() > 1) results.matches.reserve(parsed.size() + 1);
    const auto record = [&results](const CommandRuleInternal& rule, std::optional<std::string> command) {
        results.matches.push_back({rule.rule_id, std::move(command)});
        results.blocked |= rule.action == CommandAction::Block;
    };
    // Recorded once per line however many commands it has; this is the extra place in the reserve
    // above.
    if (parsed.size() >= 2 && compound_rule_) record(*compound_rule_, compound_rule_->command);
    // Lives outside the loop because `key` may view into it. Each round overwrites it, so a key
    // must not be kept past its round.
    std::string upper;
    for (const auto& command : parsed) {
        std::string_view key = command.command;
        if (grammar_.upper_case_commands) {
            upper = util::str::to_upper_unicode(key);
            key = upper;
        }
        if (grammar_.pattern_names && may_be_pattern(key)) [[unlikely]] {
            if (const CommandRuleInternal* rule = rule_for_pattern(key, path, method); rule && can_act(*rule)) {
                // The match reports the name as parsed, not the upper-cased key.
                record(*rule, std::string(command.command));
            }
        } else if (const CommandRuleInternal* rule = rule_for(key, path, method)) {
            // An ignoring rule ends the search: nothing is recorded and the catch-all is not
            // asked.
            if (can_act(*rule)) record(*rule, std::string(command.command));
        } else if (default_rule_) {
            // Needs no can_act test, because new_ never keeps an ignoring catch-all.
            record(*default_rule_, std::string(command.command));
        }
    }

    // Does not depend on a match: when collection is on, the line is returned even if no rule was
    // hit.
    if (collect_full_commandline_) results.full_commandline = info.command;
    if (!results.matches.empty()) {
        // One match is enough to list every parsed command: for `a; b` with a hit on b alone, both
        // are returned.
        results.commands.reserve(parsed.size());
        for (const auto& command : parsed) results.commands.push_back({std::string(command.command), command.arg_count});
    }
    return results;
}

}  // namespace zanthagent::features::cmdi
