// Words of a loop ("for NAME in WORDS", "select") and items of an array's list ("A=(WORDS)") that
// the shell splits into fields: each may make no field, one or several, so the words after it
// take numbers only running tells.
#pragma once

#include <string>
#include <string_view>

namespace zanthagent::cmdparsers::sh::expand {

// A kept word the shell splits into fields is this mark followed by the word as written. No word
// of a line holds a NUL byte, so the mark stands apart from every word (and from kAny and kUnset).
inline const std::string kFields("\0\x02", 2);
// One whose first fields "shift" may have dropped: any of its fields may come first. Marked so too.
inline const std::string kFieldsTail("\0\x03", 2);

inline bool is_fields(std::string_view item) {
    return item.size() >= 2 && item[0] == '\0' && (item[1] == '\x02' || item[1] == '\x03');
}
inline bool is_fields_tail(std::string_view item) { return item.size() >= 2 && item[0] == '\0' && item[1] == '\x03'; }

// Whether the word may make other than one field: it holds an unquoted expansion (a parameter, a
// substitution, arithmetic), an unquoted pattern or brace, or a quoted list ("$@", "${A[@]}").
bool splits_into_fields(std::string_view word);

// The word as kept: marked where it splits into fields.
inline std::string field_word(std::string_view word) {
    return splits_into_fields(word) ? kFields + std::string(word) : std::string(word);
}

}  // namespace zanthagent::cmdparsers::sh::expand
