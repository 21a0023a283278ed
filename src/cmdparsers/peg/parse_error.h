// Why a run failed: the furthest byte offset at which a rule was tried, where that is in the
// text, and the rules tried there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/peg/state.h"
#include "json/error.h"

namespace zanthagent::cmdparsers::peg {

struct Location {
    std::uint32_t line = 1;    // counted from 1; a line ends with LF
    std::uint32_t column = 1;  // characters from the line's start, counted from 1
    std::string_view line_text;  // at most kLineText bytes of it
};
inline constexpr std::uint32_t kLineText = 256;

// Line, column and line text of a byte offset.
Location locate(std::string_view text, std::uint32_t position);

template <class R>
struct ParseError {
    std::uint32_t position = 0;
    std::string_view text;      // the text of the run
    std::vector<R> expected;    // rules that failed at `position`, by ordinal, each once
    std::vector<R> unexpected;  // rules that matched there where a negative look-ahead forbade them
    std::uint64_t steps = 0;    // rule invocations of the failed run

    // Where `position` is in the text, found when asked (a run that fails costs no reading of the
    // text for a place that nobody looks at); the text must still be valid.
    Location location() const { return locate(text, position); }

    // "expected [a, b] and not [c] at line L column C (byte P) of \"line\"".
    std::string debug_string() const {
        const auto location = this->location();
        std::string out = "expected [";
        append_rules(out, expected);
        out += "] and not [";
        append_rules(out, unexpected);
        out += "] at line " + std::to_string(location.line) + " column " + std::to_string(location.column) +
               " (byte " + std::to_string(position) + ") of ";
        json::append_debug_quoted(out, location.line_text);
        return out;
    }

private:
    static void append_rules(std::string& out, const std::vector<R>& rules) {
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (i != 0) out += ", ";
            out += rule_name(rules[i]);
        }
    }
};

// The error of a run whose start rule failed.
template <class R>
ParseError<R> make_error(const State& s, std::string_view text) {
    auto rules = [](const State::Attempts& attempts) {
        std::vector<std::uint16_t> ids(attempts.begin(), attempts.end());
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        std::vector<R> out;
        out.reserve(ids.size());
        for (auto id : ids) out.push_back(static_cast<R>(id));
        return out;
    };
    return {s.attempt_pos, text, rules(s.pos_attempts), rules(s.neg_attempts), s.steps};
}

}  // namespace zanthagent::cmdparsers::peg
