/*
 * Turns read failures into the text a user sees. The message builders put together a sentence from
 * what was found and what was expected. A found value is first rendered by `describe`, which
 * spells numbers without an exponent and escapes strings so that control characters cannot break
 * the line. The builders know nothing of positions: an `Error` holds the finished message, and
 * `to_string` adds line and column only if it was built with them.
 */
#include "json/error.h"

#include <charconv>
#include <cmath>

namespace zanthagent::json {

std::string Error::to_string() const {
    if (!has_pos_) return message_;
    std::string out = message_;
    out += " at line ";
    out += std::to_string(pos_.line);
    out += " column ";
    out += std::to_string(pos_.column);
    return out;
}

std::string format_float_plain(double v) {
    // NaN and infinities must leave here: their text has no exponent, so `std::stoi` below would
    // throw.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Shortest round-trip digits, then laid out without an exponent.
    char buf[64];
    // Without a precision, `to_chars` writes the shortest digits that round-trip, at most 24
    // characters for a double, so the buffer is large enough.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    // The exponent always carries a sign, as in "e+03" or "e-04", and `stoi` accepts both.
    int exp = std::stoi(std::string(sci.substr(e + 1)));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // Zero keeps its sign: -0.0 gives "-0".
    if (digits == "0") return out + "0";
    int point = exp + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

// Works byte by byte and appends to `out`, keeping what is already there. Only the given `quote`
// gets a backslash, so a '"' passes unchanged when `quote` is '\''.
void append_debug_escaped(std::string& out, std::string_view text, char quote) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto code = [&](unsigned char u) {
        out += "\\u{";
        if (u >= 0x10) out += kHex[u >> 4];
        out += kHex[u & 0xf];
        out += '}';
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == quote || c == '\\') {
            out += '\\';
            out += c;
            continue;
        }
        switch (c) {
            // `continue` here moves on to the next character of the loop, skipping the checks
            // below the switch.
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (u < 0x20 || u == 0x7f) {
            code(u);
        } else if (u == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0 &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            // U+0080 to U+009F, written C2 80 to C2 9F.
            code(static_cast<unsigned char>(text[++i]));
        } else {
            // Other bytes from 0x80 up are copied singly, which keeps multi-byte UTF-8 sequences
            // intact.
            out += c;
        }
    }
}

void append_debug_quoted(std::string& out, std::string_view text) {
    out += '"';
    append_debug_escaped(out, text, '"');
    out += '"';
}

// Only the member that belongs to `kind` is read; the others hold their defaults. A whole float
// loses its fraction, so 2.0 reads "floating point `2`".
std::string describe(const Unexpected& found) {
    using K = Unexpected::Kind;
    std::string out;
    switch (found.kind) {
        case K::Null: return "null";
        case K::Bool: return found.b ? "boolean `true`" : "boolean `false`";
        case K::Unsigned: return "integer `" + std::to_string(found.u) + "`";
        case K::Signed: return "integer `" + std::to_string(found.i) + "`";
        case K::Float: return "floating point `" + format_float_plain(found.f) + "`";
        case K::String:
            out = "string ";
            append_debug_quoted(out, found.s);
            return out;
        case K::Seq: return "sequence";
        case K::Map: return "map";
    }
    // Reached only when `kind` holds none of the listed values; the result is then empty.
    return out;
}

namespace {
// One name gives `a`, two give `a` or `b`, three or more give one of `a`, `b`, `c`. Callers handle
// an empty list themselves, since it would leave a bare "one of ".
void append_backquoted_list(std::string& out, std::span<const std::string_view> names) {
    if (names.size() == 1) {
        out += '`'; out += names[0]; out += '`';
    } else if (names.size() == 2) {
        out += '`'; out += names[0]; out += "` or `"; out += names[1]; out += '`';
    } else {
        out += "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ", ";
            out += '`'; out += names[i]; out += '`';
        }
    }
}
}  // namespace

namespace msg {
std::string invalid_type(const Unexpected& found, std::string_view expected) {
    std::string out = "invalid type: ";
    out += describe(found);
    out += ", expected ";
    out += expected;
    return out;
}

std::string invalid_value(const Unexpected& found, std::string_view expected) {
    std::string out = "invalid value: ";
    out += describe(found);
    out += ", expected ";
    out += expected;
    return out;
}

std::string missing_field(std::string_view key) {
    std::string out = "missing field `";
    out += key;
    out += '`';
    return out;
}

std::string duplicate_field(std::string_view key) {
    std::string out = "duplicate field `";
    out += key;
    out += '`';
    return out;
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> expected) {
    std::string out = "unknown field `";
    out += key;
    out += '`';
    if (expected.empty()) {
        out += ", there are no fields";
    } else {
        out += ", expected ";
        append_backquoted_list(out, expected);
    }
    return out;
}

// `count` need not be the number of elements given: the record reader passes the index of the
// first missing field that has no default. With one element, a defaulted second field and a
// required third, it is 2.
std::string invalid_length(std::size_t count, std::string_view expected) {
    std::string out = "invalid length ";
    out += std::to_string(count);
    out += ", expected ";
    out += expected;
    return out;
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> variants) {
    std::string out = "unknown variant `";
    out += name;
    out += '`';
    if (variants.empty()) {
        out += ", there are no variants";
    } else {
        out += ", expected ";
        append_backquoted_list(out, variants);
    }
    return out;
}

std::string expected_struct(std::string_view name) {
    std::string out = "struct ";
    out += name;
    return out;
}

// Serves as the `expected` part of `invalid_length`.
std::string expected_struct_len(std::string_view name, std::size_t fields) {
    std::string out = "struct ";
    out += name;
    out += " with ";
    out += std::to_string(fields);
    out += fields == 1 ? " element" : " elements";
    return out;
}
}  // namespace msg

}  // namespace zanthagent::json
