#include "exports/jni/java_strings.h"

#include <cstdint>

namespace zanthagent::exports::jni {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

void append_code_point(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xd800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xdc00 + (c & 0x3ff)));
}

// Decodes one sequence of one to four bytes at s[i]; the value of a three-byte sequence may be a
// surrogate (modified UTF-8 writes them one by one). None for a malformed sequence.
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xe0) == 0xc0) {
        len = 2, c = b0 & 0x1f, min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        len = 3, c = b0 & 0x0f, min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (i + len > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (!is_continuation(b)) return std::nullopt;
        c = (c << 6) | (b & 0x3f);
    }
    // Overlong forms are malformed, except NUL written as C0 80.
    if (c < min && !(len == 2 && c == 0)) return std::nullopt;
    if (c > 0x10ffff) return std::nullopt;
    i += len;
    return c;
}

}  // namespace

std::optional<std::u16string> modified_utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = decode(text, i);
        if (!c) return std::nullopt;
        append_code_point(out, *c);
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    auto out = modified_utf8_to_utf16(text);
    return out ? std::move(*out) : std::u16string();
}

}  // namespace zanthagent::exports::jni
