// Text helpers shared by several documents and features.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"

namespace zanthagent::util::str {

// '0' to '9', whatever the locale.
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Full Unicode lower-case mapping of UTF-8 text (a character may map to several; a capital sigma
// that ends a word becomes a final sigma).
std::string to_lower_unicode(std::string_view text);
// Full Unicode upper-case mapping of UTF-8 text (the sharp s becomes "SS").
std::string to_upper_unicode(std::string_view text);
// Lowers only the letters A to Z.
std::string to_lower_ascii(std::string_view text);
void make_lower_ascii(std::string& text);

// Without the Unicode white space (White_Space property) at both ends.
std::string_view trim_unicode_whitespace(std::string_view text);
// The offset of the first Unicode white space character, or npos. Invalid UTF-8 is not white
// space.
std::size_t find_unicode_whitespace(std::string_view text);

// Removes trailing copies of `c`, but never the first character: "a///" -> "a", "///" -> "/".
std::string trim_from_end(std::string text, std::optional<char> c);

// Writes bytes as a JSON string: as text when they are valid UTF-8, else as lower-case hex.
void serialize_bytes_as_str(json::Writer& w, std::string_view bytes);
// The text serialize_bytes_as_str writes (without the JSON quotes).
std::string bytes_as_str(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Member readers that lower-case a string while reading it (wrong types fail against "a string").
struct ToLower {
    static constexpr std::string_view expected = "a string";
    template <class R>
    static bool read(R& r, std::string& out) {
        std::string_view v;
        if (!r.read_str(v, expected)) return false;
        out = to_lower_unicode(v);
        return true;
    }
    template <class W>
    static void write(W& w, const std::string& v) { w.string(v); }
};

struct ToLowerAscii {
    static constexpr std::string_view expected = "a string";
    template <class R>
    static bool read(R& r, std::string& out) {
        if (!r.read_string(out, expected)) return false;
        make_lower_ascii(out);
        return true;
    }
    template <class W>
    static void write(W& w, const std::string& v) { w.string(v); }
};

// Field kinds under the names the documents use.
using deser_opt_string_to_lower = json::OptionalOf<ToLower>;
using deser_opt_string_to_lower_ascii = json::OptionalOf<ToLowerAscii>;
using deser_string_to_lower_ascii = ToLowerAscii;

}  // namespace zanthagent::util::str

namespace zanthagent::util::str {

// Whether the text is empty or holds only Unicode White_Space characters (what a trim would
// remove entirely). Invalid UTF-8 is not white space.
bool is_blank(std::string_view text);

// The bytes as UTF-8 text, each invalid sequence (its longest valid-looking prefix) replaced by
// U+FFFD; valid text comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace zanthagent::util::str
