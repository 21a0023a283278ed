// Runs a grammar from any of its rules over a text, from the text's first byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "cmdparsers/peg/parse_error.h"
#include "cmdparsers/peg/state.h"
#include "cmdparsers/peg/tree.h"
#include "util/result.h"

namespace zanthagent::cmdparsers::peg {

template <class R>
using ParseResult = Result<ParseTree<R>, ParseError<R>>;

// The tree of the start rule's match, which may cover only a prefix of the text (there is no
// end-of-input test), or the furthest failure when the start rule does not match. Texts longer
// than offsets can address fail at offset 0. Implicit whitespace takes comments unless the limits
// or the grammar's default say otherwise.
template <class R, class Table>
ParseResult<R> run(R start, std::string_view text, State::SkipFn skip, Limits limits, bool comments_by_default = true) {
    static_assert(Table::in_order(), "rule table out of enumeration order");
    const auto index = static_cast<std::size_t>(start);
    if (text.size() > static_cast<std::size_t>(INT32_MAX) || index >= Table::size) {
        return Err{ParseError<R>{0, {}, {}, {}, 0}};
    }
    State s(text, skip, limits, comments_by_default);
    if (Table::entries[index](s)) return ParseTree<R>(text, s.take_nodes(), s.steps);
    return Err{make_error<R>(s, text)};
}

// The grammar whose rules R enumerates, run from any of its rules. Each grammar defines `parse`
// where its rules are visible.
template <class R>
struct Parser {
    // The tree of `start`'s match from the first byte of `text` (possibly of a prefix only), or the
    // furthest failure.
    static ParseResult<R> parse(R start, std::string_view text, Limits limits = {});
};

}  // namespace zanthagent::cmdparsers::peg
