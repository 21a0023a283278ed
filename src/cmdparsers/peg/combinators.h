// Building blocks of the command-line grammars: literals, character classes, sequences, ordered
// choice, repetition, negative look-ahead and named rules of the five kinds.
//
// Every block is a type with `static bool match(State&)`. A block that fails leaves the position
// and the nodes as it found them. Ordered choice never reconsiders an alternative that matched;
// options and repetitions are greedy and never give back. In non-atomic mode implicit whitespace
// is skipped between the items of a sequence and between repetitions, never before the first item
// or after the last; whitespace skipped before a repetition that then fails is given back.
//
// Every block also states the bytes its match can begin with (`first()`) and whether it can match
// nothing (`nullable`), so that a negative look-ahead can answer from the next byte alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <tuple>

#include "cmdparsers/peg/state.h"
#include "cmdparsers/peg/utf8.h"

namespace zanthagent::cmdparsers::peg {

// A string literal usable as a template argument.
template <std::size_t N>
struct Text {
    char chars[N]{};
    constexpr Text(const char (&s)[N]) { std::copy_n(s, N, chars); }
    static constexpr std::uint32_t size = N - 1;
};

// A set of byte values.
struct ByteSet {
    std::uint64_t words[4]{};

    static constexpr ByteSet all() { return {{~0ull, ~0ull, ~0ull, ~0ull}}; }
    static constexpr ByteSet of(std::initializer_list<unsigned char> bytes) {
        ByteSet b;
        for (auto c : bytes) b.words[c >> 6] |= 1ull << (c & 63);
        return b;
    }
    static constexpr ByteSet range(unsigned char lo, unsigned char hi) {
        ByteSet b;
        for (unsigned c = lo; c <= hi; ++c) b.words[c >> 6] |= 1ull << (c & 63);
        return b;
    }
    constexpr bool has(unsigned char c) const { return (words[c >> 6] >> (c & 63)) & 1; }
    constexpr ByteSet operator|(const ByteSet& o) const {
        return {{words[0] | o.words[0], words[1] | o.words[1], words[2] | o.words[2], words[3] | o.words[3]}};
    }
};

constexpr unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Exactly these characters.
template <Text L>
struct Str {
    static constexpr bool nullable = L.size == 0;
    static constexpr ByteSet first() { return nullable ? ByteSet::all() : ByteSet::of({static_cast<unsigned char>(L.chars[0])}); }
    static bool match(State& s) {
        if (s.left() < L.size) return false;
        for (std::uint32_t i = 0; i < L.size; ++i) {
            if (s.data[s.pos + i] != static_cast<unsigned char>(L.chars[i])) return false;
        }
        s.pos += L.size;
        return true;
    }
};

// The same characters with ASCII letters in either case.
template <Text L>
struct IStr {
    static constexpr bool nullable = L.size == 0;
    static constexpr ByteSet first() {
        if (nullable) return ByteSet::all();
        const auto c = ascii_lower(static_cast<unsigned char>(L.chars[0]));
        return ByteSet::of({c, c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c});
    }
    static bool match(State& s) {
        if (s.left() < L.size) return false;
        for (std::uint32_t i = 0; i < L.size; ++i) {
            if (ascii_lower(s.data[s.pos + i]) != ascii_lower(static_cast<unsigned char>(L.chars[i]))) return false;
        }
        s.pos += L.size;
        return true;
    }
};

// A case-insensitive literal that ends a word: the next character is no letter, digit, "_" or
// non-ASCII character.
template <Text L>
struct IWord {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return IStr<L>::first(); }
    static bool match(State& s) {
        const auto start = s.pos;
        if (!IStr<L>::match(s)) return false;
        if (s.at_end()) return true;
        const unsigned char c = s.data[s.pos];
        const bool word = c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z');
        if (word) s.pos = start;
        return !word;
    }
};

// One of the given ASCII characters.
template <char... Cs>
struct One {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::of({static_cast<unsigned char>(Cs)...}); }
    static bool match(State& s) {
        if (s.at_end()) return false;
        const unsigned char c = s.data[s.pos];
        if (!((c == static_cast<unsigned char>(Cs)) || ...)) return false;
        ++s.pos;
        return true;
    }
};

// One ASCII character in the inclusive range.
template <char Lo, char Hi>
struct Range {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::range(static_cast<unsigned char>(Lo), static_cast<unsigned char>(Hi)); }
    static bool match(State& s) {
        if (s.at_end()) return false;
        const unsigned char c = s.data[s.pos];
        if (c < static_cast<unsigned char>(Lo) || c > static_cast<unsigned char>(Hi)) return false;
        ++s.pos;
        return true;
    }
};

// Any one character; fails only at the end of the input.
struct Any {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (s.at_end()) return false;
        s.pos += utf8::char_length(s.data, s.pos, s.size);
        return true;
    }
};

// One character with the Unicode Alphabetic property.
struct Alphabetic {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (s.at_end()) return false;
        const auto n = utf8::alphabetic_length(s.data, s.pos, s.size);
        s.pos += n;
        return n != 0;
    }
};

template <class... Ps>
struct Seq {
    static constexpr bool nullable = (Ps::nullable && ...);
    // Whitespace may be skipped after an item that matched nothing, so only a first item that
    // cannot match nothing says how the sequence begins.
    static constexpr ByteSet first() {
        using P = std::tuple_element_t<0, std::tuple<Ps...>>;
        return P::nullable ? ByteSet::all() : P::first();
    }
    static bool match(State& s) {
        const auto m = s.mark();
        bool first = true;
        if ((item<Ps>(s, first) && ...)) return true;
        s.reset(m);
        return false;
    }

private:
    template <class P>
    static bool item(State& s, bool& first) {
        if (!first && s.mode == Mode::NonAtomic) s.skip();
        first = false;
        return P::match(s);
    }
};

template <class... Ps>
struct Choice {
    static constexpr bool nullable = (Ps::nullable || ...);
    static constexpr ByteSet first() { return (Ps::first() | ...); }
    static bool match(State& s) { return (Ps::match(s) || ...); }
};

template <class P>
struct Opt {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        P::match(s);
        return true;
    }
};

namespace detail {
// Further matches of P after a first one; stops at the first failure or at a match that consumed
// nothing.
template <class P>
void repeat(State& s) {
    for (;;) {
        const auto m = s.mark();
        if (s.mode == Mode::NonAtomic) s.skip();
        if (!P::match(s) || s.pos == m.pos) {
            s.reset(m);
            return;
        }
    }
}
}  // namespace detail

template <class P>
struct Star {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (P::match(s)) detail::repeat<P>(s);
        return true;
    }
};

template <class P>
struct Plus {
    static constexpr bool nullable = P::nullable;
    static constexpr ByteSet first() { return P::first(); }
    static bool match(State& s) {
        if (!P::match(s)) return false;
        detail::repeat<P>(s);
        return true;
    }
};

// Succeeds, consuming nothing and producing no nodes, where P does not match. When the next byte
// cannot begin P, P is not tried: no rule inside it could have matched there.
template <class P>
struct NotAt {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if constexpr (!P::nullable) {
            if (s.at_end() || !P::first().has(s.data[s.pos])) return true;
        }
        const auto m = s.mark();
        const auto outer = s.lookahead;
        s.lookahead = outer == Lookahead::Negative ? Lookahead::Positive : Lookahead::Negative;
        const bool matched = P::match(s);
        s.lookahead = outer;
        s.reset(m);
        return !matched;
    }
};

// P in atomic mode, whatever the caller's mode (the body of the whitespace and comment rules).
template <class P>
struct AtomicBody {
    static constexpr bool nullable = P::nullable;
    static constexpr ByteSet first() { return P::first(); }
    static bool match(State& s) {
        const auto outer = s.mode;
        s.mode = Mode::Atomic;
        const bool ok = P::match(s);
        s.mode = outer;
        return ok;
    }
};

// P one nesting level deeper; fails without trying P when the run's nesting limit is reached.
template <class P>
struct Bounded {
    static constexpr bool nullable = P::nullable;
    static constexpr ByteSet first() { return P::first(); }
    static bool match(State& s) {
        if (s.nesting >= s.max_nesting) return false;
        ++s.nesting;
        const bool ok = P::match(s);
        --s.nesting;
        return ok;
    }
};

// P, remembering its last outcome in memo slot Slot: tried again at the same position, the
// outcome is reused. Only for bodies of atomic rules that reach no compound-atomic or non-atomic
// rule: those produce no nodes, record no failures and depend on nothing but the position.
template <std::size_t Slot, class P>
struct Memo {
    static_assert(Slot < State::kMemoSlots);
    static constexpr bool nullable = P::nullable;
    static constexpr ByteSet first() { return P::first(); }
    static bool match(State& s) {
        auto& e = s.memo[Slot];
        if (e.at != s.pos) {
            const auto start = s.pos;
            const bool ok = P::match(s);
            e = {start, s.pos, ok};
        }
        s.pos = e.ok ? e.end : e.at;
        return e.ok;
    }
};

namespace detail {
constexpr Mode body_mode(Kind k, Mode caller) {
    switch (k) {
        case Kind::Atomic: return Mode::Atomic;
        case Kind::CompoundAtomic: return Mode::CompoundAtomic;
        case Kind::NonAtomic: return Mode::NonAtomic;
        default: return caller;
    }
}
// Compound-atomic and non-atomic rules produce nodes (and are tracked) even when called in atomic
// mode; normal and atomic rules only when their caller is not atomic.
constexpr bool own_node(Kind k, Mode caller) {
    return k == Kind::CompoundAtomic || k == Kind::NonAtomic || caller != Mode::Atomic;
}
}  // namespace detail

// A named rule: Id is a value of the grammar's rule enumeration.
template <auto Id, Kind K, class Body>
struct RuleDef {
    static constexpr auto id = Id;
    static constexpr Kind kind = K;
    static constexpr bool nullable = Body::nullable;
    static constexpr ByteSet first() { return Body::first(); }

    static bool match(State& s) {
        ++s.steps;
        if constexpr (K == Kind::Silent) {
            return Body::match(s);
        } else {
            constexpr auto rule = static_cast<std::uint16_t>(Id);
            const Mode caller = s.mode;
            const bool tracked = detail::own_node(K, caller);
            const bool visible = tracked && s.lookahead == Lookahead::None;
            const auto m = s.mark();
            const auto t = s.track_mark(m.pos);
            if (visible) s.push(Node{rule, m.pos, m.pos, 0});
            s.mode = detail::body_mode(K, caller);
            const bool ok = Body::match(s);
            s.mode = caller;
            if (ok) {
                if (tracked && s.lookahead == Lookahead::Negative) s.track(rule, t);
                if (visible) {
                    if constexpr (K == Kind::Atomic && rule < 64) {
                        if ((s.leaves >> rule) & 1U) s.node_count = m.nodes + 1;
                    }
                    auto& n = s.nodes[m.nodes];
                    n.end = s.pos;
                    n.next = s.node_count;
                }
                return true;
            }
            if (tracked && s.lookahead != Lookahead::Negative) s.track(rule, t);
            s.reset(m);
            return false;
        }
    }
};

// The non-atomic rule  Id = Item (Delim Id)*  matched by iteration instead of recursion: each
// delimiter followed by a further item opens one more Id node, nested in the previous one, and
// every one of them ends where the whole chain ends. A delimiter not followed by an item is left
// unmatched, and the chain ends before it.
template <auto Id, class Item, class Delim>
struct Chain {
    static constexpr auto id = Id;
    static constexpr Kind kind = Kind::NonAtomic;
    static constexpr bool nullable = Item::nullable;
    static constexpr ByteSet first() { return Item::first(); }
    static constexpr std::uint32_t none = UINT32_MAX;

    static bool match(State& s) {
        const auto rule = static_cast<std::uint16_t>(Id);
        const Mode caller = s.mode;
        const bool visible = s.lookahead == Lookahead::None;
        const auto outer = s.mark();
        s.mode = Mode::NonAtomic;
        // The open chain nodes are linked through their `next` fields until the chain ends.
        std::uint32_t open = none;
        State::Mark before_delim = outer;
        for (bool first = true;; first = false) {
            ++s.steps;
            const auto t = s.track_mark(s.pos);
            if (visible) open = s.push(Node{rule, s.pos, s.pos, open});
            if (!Item::match(s)) {
                if (s.lookahead != Lookahead::Negative) s.track(rule, t);
                if (first) {
                    s.mode = caller;
                    s.reset(outer);
                    return false;
                }
                if (visible) open = s.nodes[open].next;
                s.reset(before_delim);
                break;
            }
            s.skip();
            before_delim = s.mark();
            if (!Delim::match(s)) break;
            s.skip();
        }
        s.mode = caller;
        const auto end = s.node_count;
        while (open != none) {
            auto& n = s.nodes[open];
            open = n.next;
            n.end = s.pos;
            n.next = end;
        }
        return true;
    }
};

// Implicit whitespace: any number of Whitespace matches, then (where comments are on) any number of
// times a Comment followed by any number of Whitespace matches.
template <class Whitespace, class Comment>
void skip_whitespace(State& s) {
    while (Whitespace::match(s)) {
    }
    if (!s.comments) return;
    while (Comment::match(s)) {
        while (Whitespace::match(s)) {
        }
    }
}

// The rules of a grammar in the order of its enumeration, callable by value.
template <class... Rs>
struct RuleTable {
    using Entry = bool (*)(State&);
    static constexpr Entry entries[] = {&Rs::match...};
    static constexpr std::size_t size = sizeof...(Rs);
    static constexpr bool in_order() {
        std::uint16_t i = 0;
        return ((static_cast<std::uint16_t>(Rs::id) == i++) && ...);
    }
};

}  // namespace zanthagent::cmdparsers::peg
