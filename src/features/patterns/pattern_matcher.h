// The table of attack patterns named by id, and the one test every feature applies to a value:
// `matches_pattern`. Two built-in ids need no table: "zq-sqli-li" and "zq-xss-li" run libinjection's
// SQL-injection and cross-site-scripting tests. A matcher is immutable; the holder swaps in a new
// one when a regex policy arrives, and readers keep the one they took.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "agent/logging/logger_delegate.h"
#include "policies/regex_policy.h"
#include "regex/regex.h"

namespace zanthagent::features::patterns {

inline constexpr std::string_view kSqliLibinjectionId = "zq-sqli-li";
inline constexpr std::string_view kXssLibinjectionId = "zq-xss-li";

// The answer for one id and one value.
struct PatternMatchResult {
    enum class Kind : std::uint8_t {
        Match,    // a built-in libinjection test found an attack
        MatchAt,  // a table pattern was found; [start, end) is the first match, in bytes
        NoMatch,
    };
    Kind kind = Kind::NoMatch;
    std::size_t start = 0;
    std::size_t end = 0;

    static constexpr PatternMatchResult match() { return {Kind::Match, 0, 0}; }
    static constexpr PatternMatchResult match_at(std::size_t start, std::size_t end) {
        return {Kind::MatchAt, start, end};
    }
    static constexpr PatternMatchResult no_match() { return {}; }

    bool matched() const { return kind != Kind::NoMatch; }
    // The match span, for MatchAt only.
    std::optional<std::pair<std::size_t, std::size_t>> span() const {
        if (kind != Kind::MatchAt) return std::nullopt;
        return std::pair{start, end};
    }
    bool operator==(const PatternMatchResult&) const = default;
};

// One compiled table entry.
struct PatternEntry {
    regex::Regex pattern;
    // A value it matches whole is never reported for this id.
    std::optional<regex::Regex> safe_pattern;
};

// A pattern id looked up once, ahead of the values it will test. Valid only with the matcher that
// resolved it (and while that matcher lives).
class ResolvedPattern {
public:
    enum class Kind : std::uint8_t { Sqli, Xss, Entry, Unknown };

    ResolvedPattern() = default;
    Kind kind() const { return kind_; }

private:
    friend class PatternMatcher;
    ResolvedPattern(Kind kind, const PatternEntry* entry) : kind_(kind), entry_(entry) {}

    Kind kind_ = Kind::Unknown;
    const PatternEntry* entry_ = nullptr;
};

class PatternMatcher {
public:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Table = std::unordered_map<std::string, PatternEntry, Hash, std::equal_to<>>;

    // The initial matcher: no policy, no table; only the built-in ids can match.
    explicit PatternMatcher(agent::logging::Logger logger);
    PatternMatcher(std::string policy_id, Table patterns, agent::logging::Logger logger);

    // Built-in ids first (exact text), then the table: a value the entry's safe pattern matches
    // whole is NoMatch, else the first match of the pattern anywhere in the value. The table's
    // queries are charged to `budget`, when given, and a query it refuses is NoMatch.
    PatternMatchResult matches_pattern(std::string_view id, std::string_view value,
                                       regex::MatchBudget* budget = nullptr) const;

    // The same test in two steps, for callers that test many values against fixed ids.
    ResolvedPattern resolve(std::string_view id) const;
    PatternMatchResult matches(const ResolvedPattern& pattern, std::string_view value,
                               regex::MatchBudget* budget = nullptr) const;

    const std::optional<std::string>& policy_id() const { return policy_id_; }
    // Absent in the initial matcher.
    const std::optional<Table>& patterns() const { return patterns_; }
    const agent::logging::Logger& logger() const { return logger_; }

private:
    std::optional<std::string> policy_id_;
    std::optional<Table> patterns_;
    agent::logging::Logger logger_;
};

using PatternMatcherPtr = std::shared_ptr<const PatternMatcher>;

// The current matcher of an agent. `get_matcher` never blocks; `update_patterns` publishes a new
// table built from a regex policy.
class PatternMatcherHolder {
public:
    // Starts with the initial matcher.
    explicit PatternMatcherHolder(agent::logging::Logger logger);
    // Starts with the given matcher.
    PatternMatcherHolder(PatternMatcherPtr initial, agent::logging::Logger logger);
    PatternMatcherHolder(const PatternMatcherHolder&) = delete;
    PatternMatcherHolder& operator=(const PatternMatcherHolder&) = delete;

    // Compiles nothing (the policy's patterns were compiled when it was read): gives every pattern
    // the holder's logger, keys the table by id (a repeated id keeps the later pattern) and makes
    // the new matcher current.
    // The holder itself stays as it is (it is shared as a constant); only its current matcher is
    // replaced.
    void update_patterns(policies::regex::RegexPolicy policy) const;

    PatternMatcherPtr get_matcher() const { return current_.load(std::memory_order_acquire); }
    const agent::logging::Logger& logger() const { return logger_; }

private:
    agent::logging::Logger logger_;
    mutable std::atomic<PatternMatcherPtr> current_;
};

}  // namespace zanthagent::features::patterns
