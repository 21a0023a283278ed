// The state of one run of a parsing-expression grammar: input, position, mode, the nodes produced
// so far and the furthest failure. A run owns its state; nothing is shared between runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "cmdparsers/peg/node_buffer.h"

namespace zanthagent::cmdparsers::peg {

// Atomic: no implicit whitespace and no nodes from plain rules. Compound-atomic: no implicit
// whitespace, nodes as usual. Non-atomic: whitespace and comments skipped between the items of a
// sequence and between repetitions.
enum class Mode : std::uint8_t { NonAtomic, CompoundAtomic, Atomic };

// Normal and silent rules run in their caller's mode; the other kinds run in their own. Silent rules
// never produce nodes.
enum class Kind : std::uint8_t { Normal, Silent, Atomic, CompoundAtomic, NonAtomic };

enum class Lookahead : std::uint8_t { None, Positive, Negative };

// Sub-commands may nest this deep by default; deeper ones fail to match where they stand.
inline constexpr std::uint32_t kDefaultMaxNesting = 8;

// Where lines end, remembered across the runs over one text: [from, to) holds no line break, and
// `to` is one when `broke`. Runs that each start further on in a long line all find its end here.
struct LineEnds {
    const unsigned char* from = nullptr;
    const unsigned char* to = nullptr;
    bool broke = false;
};

struct Limits {
    Limits(std::uint32_t nesting = kDefaultMaxNesting) : max_nesting(nesting) {}

    std::uint32_t max_nesting;
    // Shared with other runs over the same text; unset, the run keeps its own.
    LineEnds* line_ends = nullptr;
    // Whether implicit whitespace takes comments; unset, the grammar's own choice.
    std::optional<bool> comments;
    // Atomic rules (bit i for the rule numbered i) whose nodes keep no children: a reader that only
    // counts such nodes spares the room of what lies below them.
    std::uint64_t leaves = 0;
    // Which of the grammar's readings of its language the run follows (the grammar's own numbers;
    // 0 is its first).
    std::uint8_t dialect = 0;
};

// The bits of Limits::leaves for the given rules, each numbered below 64.
template <class... R>
constexpr std::uint64_t rule_bits(R... rules) {
    return ((std::uint64_t{1} << static_cast<unsigned>(rules)) | ... | 0);
}

class State {
public:
    using SkipFn = void (*)(State&);

    State(std::string_view text, SkipFn skip, Limits limits, bool comments_by_default)
        : data(reinterpret_cast<const unsigned char*>(text.data())),
          size(static_cast<std::uint32_t>(text.size())),
          comments(limits.comments.value_or(comments_by_default)),
          leaves(limits.leaves),
          dialect(limits.dialect),
          nodes(static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 240) + 16)),
          max_nesting(limits.max_nesting),
          skip_(skip),
          line_ends_(limits.line_ends != nullptr ? limits.line_ends : &own_line_ends_) {}

    const unsigned char* const data;
    // Where the text ends for the rules running now: the end of the input, or earlier while a part
    // of it is read as a text of its own.
    std::uint32_t size;
    std::uint32_t pos = 0;
    // Whether implicit whitespace takes comments.
    bool comments;
    Mode mode = Mode::NonAtomic;
    Lookahead lookahead = Lookahead::None;
    const std::uint64_t leaves;
    const std::uint8_t dialect;
    // Nodes produced so far: the first node_count entries of `nodes`. Command lines hold a few
    // nodes per byte; typical ones never grow the room. A run over the long rest of a line often
    // reads only its start, so the room starts small.
    NodeBuffer nodes;
    std::uint32_t node_count = 0;

    // Last outcome of each memoised body (see Memo): where it was tried, where it ended, whether it
    // matched. The grammars use slot 0 for words, 1 for argument paths, 2 for program paths, 3
    // for whole shell words, 4 for double-quoted texts and 5 for closing quotes.
    struct MemoEntry {
        std::uint32_t at = UINT32_MAX;
        std::uint32_t end = 0;
        bool ok = false;
    };
    static constexpr std::size_t kMemoSlots = 6;
    MemoEntry memo[kMemoSlots];

    std::uint32_t nesting = 0;
    const std::uint32_t max_nesting;
    std::uint64_t steps = 0;  // rule invocations: a measure of the work a run did

    // The rules recorded at one position, each list bounded: what does not fit is dropped (the
    // error only serves diagnostics).
    class Attempts {
    public:
        static constexpr std::size_t kCapacity = 32;
        std::size_t size() const { return size_; }
        void resize(std::size_t n) { size_ = n; }
        void push(std::uint16_t rule) {
            if (size_ < kCapacity) rules_[size_++] = rule;
        }
        const std::uint16_t* begin() const { return rules_; }
        const std::uint16_t* end() const { return rules_ + size_; }

    private:
        std::uint16_t rules_[kCapacity];
        std::size_t size_ = 0;
    };

    // Furthest failure: the rules that failed at attempt_pos (and, for negative look-ahead, the
    // rules that matched where they were forbidden).
    std::uint32_t attempt_pos = 0;
    Attempts pos_attempts;
    Attempts neg_attempts;

    std::uint32_t left() const { return size - pos; }
    bool at_end() const { return pos >= size; }

    static constexpr std::uint32_t kNotFound = UINT32_MAX;

    // The first line feed or carriage return at or after p, or the end.
    std::uint32_t line_end(std::uint32_t p) {
        const unsigned char* at = data + p;
        const unsigned char* end = data + size;
        auto& known = *line_ends_;
        const auto addr = [](const unsigned char* x) { return reinterpret_cast<std::uintptr_t>(x); };
        const unsigned char* from = at;
        if (addr(known.from) <= addr(at) && addr(at) <= addr(known.to)) {
            if (addr(known.to) >= addr(end)) return size;
            if (known.broke) return static_cast<std::uint32_t>(known.to - data);
            from = known.from;
            at = known.to;
        }
        while (at < end && *at != '\n' && *at != '\r') ++at;
        known = {from, at, at < end};
        return static_cast<std::uint32_t>(at - data);
    }
    // The position of the last byte c before the end, or kNotFound.
    std::uint32_t last_of(unsigned char c) {
        if (last_byte_ != c || last_size_ != size) {
            last_byte_ = c;
            last_size_ = size;
            last_at_ = kNotFound;
            for (std::uint32_t i = size; i > 0; --i) {
                if (data[i - 1] == c) {
                    last_at_ = i - 1;
                    break;
                }
            }
        }
        return last_at_;
    }
    // Drops remembered outcomes: they were taken against another end of the text.
    void forget() {
        for (auto& e : memo) e = MemoEntry{};
    }

    struct Mark {
        std::uint32_t pos;
        std::uint32_t nodes;
    };
    Mark mark() const { return {pos, node_count}; }
    void reset(Mark m) {
        pos = m.pos;
        node_count = m.nodes;
    }

    // Appends a node; returns its index.
    std::uint32_t push(const Node& n) {
        if (node_count == nodes.capacity()) [[unlikely]] nodes.grow();
        nodes[node_count] = n;
        return node_count++;
    }
    // The nodes produced, handed over when the run ends.
    NodeBuffer take_nodes() {
        nodes.set_size(node_count);
        return std::move(nodes);
    }

    // Implicit whitespace, only ever called in non-atomic mode.
    void skip() { skip_(*this); }

    // What the failure record looked like when a rule started at p.
    struct TrackMark {
        std::uint32_t pos;
        std::size_t pos_index;
        std::size_t neg_index;
        std::size_t attempts;
    };
    TrackMark track_mark(std::uint32_t p) const {
        if (p != attempt_pos) return {p, 0, 0, 0};
        return {p, pos_attempts.size(), neg_attempts.size(), pos_attempts.size() + neg_attempts.size()};
    }

    // Records that `rule`, started at m.pos, failed (or matched inside a negative look-ahead). A
    // failure behind the furthest position records nothing; a rule whose body recorded exactly one
    // rule at its own position leaves that one to stand for it.
    void track(std::uint16_t rule, const TrackMark& m) {
        if (m.pos >= attempt_pos) track_at(rule, m);
    }

private:
    [[gnu::noinline]] void track_at(std::uint16_t rule, const TrackMark& m) {
        if (m.pos == attempt_pos) {
            const std::size_t now = pos_attempts.size() + neg_attempts.size();
            if (now == m.attempts + 1) return;
            pos_attempts.resize(m.pos_index);
            neg_attempts.resize(m.neg_index);
        } else {
            pos_attempts.resize(0);
            neg_attempts.resize(0);
            attempt_pos = m.pos;
        }
        (lookahead == Lookahead::Negative ? neg_attempts : pos_attempts).push(rule);
    }

    SkipFn skip_;
    LineEnds own_line_ends_;
    LineEnds* line_ends_;
    int last_byte_ = -1;
    std::uint32_t last_size_ = 0;
    std::uint32_t last_at_ = kNotFound;
};

}  // namespace zanthagent::cmdparsers::peg
