// The shell's compound forms, read as a shell reads them so that the grammar only ever meets plain
// commands: "!" and "time" before a pipeline, subshells and groups, if/while/until/for/select/case,
// function definitions, coprocesses, arithmetic and test commands, command and process
// substitutions, and here-documents. Keywords, braces and parentheses are dropped; arithmetic and
// test commands hold no command, nor do here-document bodies but for the substitutions the shell
// expands in them; every substitution is a chunk of its own, placed before the chunk holding the
// command it belongs to. One pass over the text with a stack of its own; nothing recurses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::forms {

// The shell that reads a text, where the shells read it otherwise: bash, whose "((" opens
// arithmetic only where the text inside closes with "))" (double_parentheses.h), or dash, which
// has no arithmetic command: where a command begins "((" is two subshells, and "$((" is always
// arithmetic.
enum class Shell : std::uint8_t { Bash, Dash };

// False when the text certainly holds no compound form (a quick look, for the common line).
bool may_hold_forms(std::string_view text);

// Cuts a text that may hold compound forms into its chunks. False (and nothing in `out`) when it
// holds none, so that it is read whole. `tokens`: the walk's, whose tokens the text may hold.
// `scanned` grows by the bytes read besides the text's one reading (bash's "((" read to its pair).
bool read_chunks(std::string_view text, TextChunks& out, const SubstitutionTokens& tokens, Shell shell,
                 std::uint64_t& scanned);

// The same for any text.
inline bool read(std::string_view text, TextChunks& out, const SubstitutionTokens& tokens, Shell shell,
                 std::uint64_t& scanned) {
    return may_hold_forms(text) && read_chunks(text, out, tokens, shell, scanned);
}

// A backquoted command's text once its escapes ("\\", "\`", "\$") are removed: a view of `text`
// when it has none, else built in `buffer`.
std::string_view unescape_backquoted(std::string_view text, std::string& buffer);

}  // namespace zanthagent::cmdparsers::sh::forms
