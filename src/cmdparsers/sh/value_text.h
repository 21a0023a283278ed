// Small pieces of shell text the value reader writes and reads: a text as one single-quoted word,
// and where a word ends inside the substitution or subshell it stands in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zanthagent::cmdparsers::sh::expand {

// Where the word from `begin` to `end` of `text` ends: at a parenthesis outside quotes, which closes
// the substitution or subshell the word stands in, or at a backquote that opens nothing within it.
std::uint32_t closed_word_end(std::string_view text, std::uint32_t begin, std::uint32_t end);

// `text` as one single-quoted word.
std::string single_quoted(std::string_view text);

// Whether the word is only command substitutions, outside quotes ("$(x)", "`x``y`"): read where
// they print nothing, it is no word at all.
bool only_substitutions(std::string_view word);

// In a backquoted text, the run of backslashes at `i` of `text` and the byte after it: the bytes
// they take where the backquotes' own unescaping leaves that byte escaped, else the run's alone
// (a backquote after an even run closes the text).
std::uint32_t backquoted_escape_length(std::string_view text, std::uint32_t i);

// In a backquoted text, inside quotes or a comment, the run of backslashes at `i` of `text`: the
// bytes it takes with the backquote after it, where the backquotes' own unescaping leaves that one
// a byte of the text (an odd run), else the run's alone.
std::uint32_t quoted_backquote_escape_length(std::string_view text, std::uint32_t i);

// Past the quoted text, substitution, expansion or escape at `i` of `text`, or i + 1.
std::uint32_t past_part(std::string_view text, std::uint32_t i);

}  // namespace zanthagent::cmdparsers::sh::expand
