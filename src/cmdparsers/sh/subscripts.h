// Array subscripts that bash evaluates when a builtin or a test command reads a word, running the
// substitutions they hold: where such a subscript lies in the word's meaning (the word once the
// shell expanded it and removed its quotes), and the text that runs them. bash expands such a
// subscript as it expands the body of a here-document: quotes are plain characters there, and a
// backslash escapes only "$", "`", "\" and a line break.
//
// A word is read for its subscripts in one of three ways:
//  - a name: "NAME[SUB]", the word whole (printf -v, read, unset, wait -p, test -v, [[ -v);
//  - an assignment: "NAME[SUB]=VALUE" or "+=" (declare, typeset, local), SUB evaluated only where
//    a value follows;
//  - arithmetic (let, the value of an integer declare, the operands of [[ -eq and the like): every
//    array element named in it is evaluated, which this reader takes as everything from the first
//    "[" to the last "]".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::subscripts {

// Where the "]" that closes the "[" at `open` is, as bash finds it: brackets nest, and quotes,
// escapes and substitutions are the subscript's own. None when nothing closes it.
std::optional<std::uint32_t> closing_bracket(std::string_view meaning, std::uint32_t open);

// The subscript of a name that is the word whole, "NAME[SUB]"; none for any other word.
std::optional<std::string_view> of_name(std::string_view meaning);

// An assignment's word: the subscript of its name (if it has one) and its value.
struct Assignment {
    std::optional<std::string_view> subscript;
    std::string_view value;
};
// "NAME=VALUE", "NAME+=VALUE", "NAME[SUB]=VALUE" or "NAME[SUB]+=VALUE"; none for any other word.
std::optional<Assignment> of_assignment(std::string_view meaning);

// The stretch of an arithmetic expression that holds every subscript in it, from the first "[" to
// the last "]"; none where there is no such pair.
std::optional<std::string_view> of_arithmetic(std::string_view meaning);

// The text whose reading runs the substitutions of `subscript` as bash expands it: the body of an
// unquoted here-document of a command that is only that redirection, its end a line of "E"s that
// no line of the body is.
// Appended to `out`; a few bytes longer than the subscript.
void append_body(std::string_view subscript, std::string& out);

// The words of a test command between "[[" and "]]", as bash parts them, into `out`: its
// operators "&&", "||", "!", "(" and ")" are words of their own; blanks and line breaks part words.
void test_words(std::string_view text, std::vector<TextSpan>& out);

// Whether a binary operator of a test command evaluates its operands as arithmetic.
bool arithmetic_operator(std::string_view word);

}  // namespace zanthagent::cmdparsers::sh::subscripts
