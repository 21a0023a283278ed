// Blocks that read a part of the text as a text of its own: up to an end found by the grammar's own
// reader (a closing quote, say), to the end of the text, or with comments switched on or off; and
// the tests of the nesting limit. A grammar that meets a sub-command past its nesting limit takes
// the sub-command's text whole, so that the caller parses it later with a fresh limit.
#pragma once

#include <cstdint>
#include <string_view>

#include "cmdparsers/peg/combinators.h"

namespace zanthagent::cmdparsers::peg {

inline std::string_view text_of(const State& s) { return {reinterpret_cast<const char*>(s.data), s.size}; }

// P run as if the text ended at `end` (no further than the current end): nothing P reads or skips
// passes it. Remembered outcomes were taken against the other end, so they are forgotten on the
// way in and out.
template <class P>
bool match_within(State& s, std::uint32_t end) {
    const std::uint32_t outer = s.size;
    s.size = end < outer ? end : outer;
    s.forget();
    const bool ok = P::match(s);
    s.size = outer;
    s.forget();
    return ok;
}

// Moves to the end of the text; always matches.
struct ToEnd {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        s.pos = s.size;
        return true;
    }
};

// Matches nothing where some text is left.
struct NotEnd {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) { return !s.at_end(); }
};

// Matches nothing, only while sub-commands may still nest one level deeper.
struct BelowBound {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) { return s.nesting < s.max_nesting; }
};

// Matches nothing, only where the nesting limit is reached.
struct AtBound {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) { return s.nesting >= s.max_nesting; }
};

// P with implicit comments skipped (On) or not, whatever the caller's setting.
template <bool On, class P>
struct Comments {
    static constexpr bool nullable = P::nullable;
    static constexpr ByteSet first() { return P::first(); }
    static bool match(State& s) {
        const bool outer = s.comments;
        s.comments = On;
        const bool ok = P::match(s);
        s.comments = outer;
        return ok;
    }
};

// The rest of the line: everything up to the next line feed or carriage return, or to the end. A
// comment inside a comment's line ends where that one does, so the line's end is remembered.
struct RestOfLine {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        s.pos = s.line_end(s.pos);
        return true;
    }
};

}  // namespace zanthagent::cmdparsers::peg
