// Reader errors: one message, optionally followed by the position in the source text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zanthagent::json {

struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
};

// The one error a failed read yields. Readers over text carry a position; readers over an
// already parsed value do not.
class Error {
public:
    Error() = default;
    explicit Error(std::string message) : message_(std::move(message)) {}
    Error(std::string message, Position pos) : message_(std::move(message)), pos_(pos), has_pos_(true) {}

    const std::string& message() const { return message_; }
    bool has_position() const { return has_pos_; }
    Position position() const { return pos_; }

    // The message, then " at line L column C" when there is a position.
    std::string to_string() const;

private:
    std::string message_;
    Position pos_{};
    bool has_pos_ = false;
};

// A JSON value found where something else was expected, as error messages describe it.
struct Unexpected {
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Seq, Map };
    Kind kind = Kind::Null;
    bool b = false;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    std::string_view s;

    static Unexpected null() { return {}; }
    static Unexpected boolean(bool v) { Unexpected x; x.kind = Kind::Bool; x.b = v; return x; }
    static Unexpected unsigned_int(std::uint64_t v) { Unexpected x; x.kind = Kind::Unsigned; x.u = v; return x; }
    static Unexpected signed_int(std::int64_t v) { Unexpected x; x.kind = Kind::Signed; x.i = v; return x; }
    static Unexpected floating(double v) { Unexpected x; x.kind = Kind::Float; x.f = v; return x; }
    static Unexpected string(std::string_view v) { Unexpected x; x.kind = Kind::String; x.s = v; return x; }
    static Unexpected seq() { Unexpected x; x.kind = Kind::Seq; return x; }
    static Unexpected map() { Unexpected x; x.kind = Kind::Map; return x; }
};

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe(const Unexpected& found);

// Shortest decimal text that reads back as the same double, never with an exponent and without a
// fractional part when the value is whole (1.0 -> "1", 1e3 -> "1000").
std::string format_float_plain(double v);
// Appends the text quoted the way error messages quote strings: backslash before '"' and '\\',
// escapes for control characters.
void append_debug_quoted(std::string& out, std::string_view text);
// The escapes of a debug rendering without the quotes: "\\", "\n", "\r", "\t", "\0", and "\u{hex}"
// for every other control character (C0, DEL and C1, U+0080 to U+009F); `quote` gets a backslash
// too ('"' around strings, '\'' around a single character).
void append_debug_escaped(std::string& out, std::string_view text, char quote);

namespace msg {
std::string invalid_type(const Unexpected& found, std::string_view expected);
std::string invalid_value(const Unexpected& found, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_field(std::string_view key, std::span<const std::string_view> expected);
std::string invalid_length(std::size_t count, std::string_view expected);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> variants);
// "struct X" and "struct X with N elements" (" element" for one).
std::string expected_struct(std::string_view name);
std::string expected_struct_len(std::string_view name, std::size_t fields);
}  // namespace msg

// Syntax messages of the text reader.
namespace syntax {
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kInvalidUnicode = "invalid unicode code point";
inline constexpr std::string_view kControlChar = "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kHexEscapeEnd = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace syntax

}  // namespace zanthagent::json
