// Every regular expression of the library: one compile configuration for all patterns, a search for
// the first match (`find`) and a whole-value test that starts at offset 0 (`is_match`).
//
// Patterns are compiled with Oniguruma, UTF-8, Java syntax, ignoring case, "." matching a line feed
// and "^"/"$" anchoring at every line. A compiled Regex is immutable once its holder has set its
// logger and is shared between threads without locking: every query uses per-thread scratch state.
// A query stops after kRetryLimit backtracking steps, so a pattern from the service can never hold
// a host thread for long; running into that limit is an engine error, which answers no match. A
// call that runs many queries bounds them as a whole with a MatchBudget (regex/match_budget.h).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "agent/logging/logger_delegate.h"
#include "regex/match_budget.h"

namespace zanthagent::regex {

// Backtracking steps allowed per query: for a match at one position and for a whole search alike,
// so no query costs more than about a millisecond (bench_regex shows the worst bounded queries),
// while realistic patterns still search values of a hundred kilobytes.
inline constexpr unsigned long kRetryLimit = 100'000;

// Target texts quoted in error reports are cut to this many bytes (never inside a character).
inline constexpr std::size_t kMaxReportedTarget = 255;

class Regex {
public:
    // Holds no pattern and matches nothing. Exists so that documents can be read into place; every
    // Regex that a reader hands out is compiled.
    Regex() = default;

    // Compiles the pattern; absent when the engine rejects it (nothing is logged), a pattern
    // nested more than 128 levels deep included.
    static std::optional<Regex> new_(std::string_view pattern);

    // Byte offsets [start, end) of the leftmost match, the first that the engine's priority order
    // yields there; absent when there is none or the engine fails. With a budget, a query the
    // budget refuses does not run, and one that runs into the retry limit is charged to it.
    std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view text,
                                                            MatchBudget* budget = nullptr) const;

    // True only when the first match the engine finds at offset 0 covers the whole text. This is no
    // general whole-value test: "a|ab" does not match "ab" (the engine stops after "a"). A budget
    // is used as by `find`.
    bool is_match(std::string_view text, MatchBudget* budget = nullptr) const;

    // The text with every match replaced by `replacement`; after an empty match the next search
    // starts one character further. Absent when the engine fails on the way.
    std::optional<std::string> replace_all(std::string_view text, std::string_view replacement) const;

    // The pattern exactly as given to new_.
    const std::string& pattern_text() const { return pattern_text_; }

    // Engine errors while matching are reported to this logger at Debug (target
    // "zanthagent::regex"); set it before sharing the Regex between threads.
    void set_logger(agent::logging::Logger logger) { logger_ = std::move(logger); }
    const agent::logging::Logger& logger() const { return logger_; }

    // Reports an engine error met by `function` ("find", "is_match") on `target`.
    void log_regex_error(std::string_view error, std::string_view target, std::string_view function) const;

private:
    struct Compiled;

    std::shared_ptr<const Compiled> compiled_;
    agent::logging::Logger logger_;
    std::string pattern_text_;
};

// The text with a backslash before each character the pattern syntax treats as special:
// # $ & ( ) * + - . ? [ \ ] ^ { | } ~
std::string escape(std::string_view text);

}  // namespace zanthagent::regex
