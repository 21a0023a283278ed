/*
 * Tests values against attack patterns chosen by id and replaces the pattern table while readers
 * go on using the old one. An id is resolved to a kind and, for a table entry, a pointer; the test
 * for that kind then runs on the value. An update builds a complete new matcher aside and
 * publishes it with one atomic store, so a reader gets either the old table or the new one, not a
 * mixture.
 */
#include "features/patterns/pattern_matcher.h"

#include "appfirewall/libinjection/libinjection.h"

namespace zanthagent::features::patterns {

PatternMatcher::PatternMatcher(agent::logging::Logger logger) : logger_(std::move(logger)) {}

PatternMatcher::PatternMatcher(std::string policy_id, Table patterns, agent::logging::Logger logger)
    : policy_id_(std::move(policy_id)), patterns_(std::move(patterns)), logger_(std::move(logger)) {}

ResolvedPattern PatternMatcher::resolve(std::string_view id) const {
    // The built-in ids are compared before the table, so a policy entry with the same id is not
    // reached.
    if (id == kSqliLibinjectionId) return {ResolvedPattern::Kind::Sqli, nullptr};
    if (id == kXssLibinjectionId) return {ResolvedPattern::Kind::Xss, nullptr};
    if (patterns_) {
        auto it = patterns_->find(id);
        // The pointer refers to the entry inside this matcher's table, so the caller must keep the
        // matcher alive as long as the result.
        if (it != patterns_->end()) return {ResolvedPattern::Kind::Entry, &it->second};
    }
    // An unknown id is no error: the default result has kind Unknown, which matches() answers with
    // NoMatch.
    return {};
}

PatternMatchResult PatternMatcher::matches(const ResolvedPattern& pattern, std::string_view value,
                                           regex::MatchBudget* budget) const {
    switch (pattern.kind_) {
        case ResolvedPattern::Kind::Sqli:
            return appfirewall::libinjection::matches_libinjection_sqli(value) ? PatternMatchResult::match()
                                                                               : PatternMatchResult::no_match();
        case ResolvedPattern::Kind::Xss:
            return appfirewall::libinjection::matches_libinjection_xss(value, logger_)
                       ? PatternMatchResult::match()
                       : PatternMatchResult::no_match();
        case ResolvedPattern::Kind::Entry: {
            const PatternEntry& entry = *pattern.entry_;
            // The safe pattern runs first, so a value it accepts never reaches the attack pattern.
            // Both queries draw on the same budget.
            if (entry.safe_pattern && entry.safe_pattern->is_match(value, budget)) return PatternMatchResult::no_match();
            if (auto found = entry.pattern.find(value, budget)) {
                return PatternMatchResult::match_at(found->first, found->second);
            }
            return PatternMatchResult::no_match();
        }
        case ResolvedPattern::Kind::Unknown:
            break;
    }
    return PatternMatchResult::no_match();
}

PatternMatchResult PatternMatcher::matches_pattern(std::string_view id, std::string_view value,
                                                   regex::MatchBudget* budget) const {
    return matches(resolve(id), value, budget);
}

// The first matcher is built from logger_, which works because logger_ is declared before current_
// and so is initialized first.
PatternMatcherHolder::PatternMatcherHolder(agent::logging::Logger logger)
    : logger_(std::move(logger)), current_(std::make_shared<const PatternMatcher>(logger_)) {}

PatternMatcherHolder::PatternMatcherHolder(PatternMatcherPtr initial, agent::logging::Logger logger)
    : logger_(std::move(logger)), current_(std::move(initial)) {}

void PatternMatcherHolder::update_patterns(policies::regex::RegexPolicy policy) const {
    PatternMatcher::Table table;
    table.reserve(policy.data.patterns.size());
    for (auto& pattern : policy.data.patterns) {
        PatternEntry entry{std::move(pattern.pattern.regex), std::nullopt};
        // Loggers are set before publication, since the finished matcher is shared as const.
        entry.pattern.set_logger(logger_);
        if (pattern.safe_pattern) {
            entry.safe_pattern = std::move(pattern.safe_pattern->regex);
            entry.safe_pattern->set_logger(logger_);
        }
        table.insert_or_assign(std::move(pattern.id), std::move(entry));
    }
    // The release store pairs with the acquire load in get_matcher, so a reader that sees the new
    // pointer also sees the filled table. The old matcher is freed when its last holder lets go.
    current_.store(std::make_shared<const PatternMatcher>(std::move(policy.policy_id), std::move(table), logger_),
                   std::memory_order_release);
}

}  // namespace zanthagent::features::patterns
