/*
 * Writes JSON text from scalars or whole untyped values. Walking a value recurses through its
 * containers and hands each scalar to the method for its type, so nested and direct calls produce
 * the same format. Numbers are formatted in a stack buffer and passed on through raw, while string
 * escaping works on any output string and needs no writer state.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>

namespace zanthagent::json {

namespace {
// Built at compile time and indexed by byte: true for control bytes below 0x20, the quote and the
// backslash. Bytes from 0x80 up are false, so UTF-8 sequences are copied unchanged.
constexpr auto kNeedsEscape = [] {
    struct Table { bool v[256]; } t{};
    for (int c = 0; c < 0x20; ++c) t.v[c] = true;
    t.v[static_cast<unsigned char>('"')] = true;
    t.v[static_cast<unsigned char>('\\')] = true;
    return t;
}();
}  // namespace

void Writer::append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !kNeedsEscape.v[static_cast<unsigned char>(*p)]) ++p;
        out.append(run, p);
        if (p == end) break;
        char c = *p++;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                auto u = static_cast<unsigned char>(c);
                out += "\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 0xf];
            }
        }
    }
    out += '"';
}

void Writer::uint(std::uint64_t v) {
    // The longest 64-bit values take 20 characters, sign included, so the conversion cannot run
    // out of room. No terminator is written; the length comes from res.ptr.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    raw(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

void Writer::integer(std::int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    raw(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

void Writer::number(double v) {
    // JSON has no form for NaN or the infinities.
    if (!std::isfinite(v)) {
        null();
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string text;
    bool plain_integer = true;
    for (char* q = buf; q < res.ptr; ++q) {
        if (*q == '+') continue;  // "1e+21" is written "1e21"
        if (*q == '.' || *q == 'e') plain_integer = false;
        text += *q;
    }
    // Keeps a float recognisable as one when read back: 5.0 is converted to "5" and written "5.0",
    // while "1e21" and "0.5" stay as they are.
    if (plain_integer) text += ".0";
    raw(text);
}

void Writer::value(const nlohmann::json& v) {
    using nlohmann::json;
    switch (v.type()) {
        case json::value_t::null:
        case json::value_t::discarded: null(); return;
        case json::value_t::boolean: boolean(v.get<bool>()); return;
        case json::value_t::number_unsigned: uint(v.get<std::uint64_t>()); return;
        case json::value_t::number_integer: integer(v.get<std::int64_t>()); return;
        case json::value_t::number_float: number(v.get<double>()); return;
        case json::value_t::string: string(v.get_ref<const std::string&>()); return;
        case json::value_t::array:
            begin_array();
            for (const auto& e : v) value(e);
            end_array();
            return;
        case json::value_t::object:
            begin_object();
            // Members are visited in the object's own ascending key order, and each key must be
            // written before its value.
            for (const auto& [k, e] : v.items()) {
                key(k);
                value(e);
            }
            end_object();
            return;
        // Bytes have no JSON counterpart, so the content is dropped and null holds its place.
        case json::value_t::binary: null(); return;
    }
}

}  // namespace zanthagent::json
