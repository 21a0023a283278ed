/*
 * Decodes backslash escapes in three settings: the body of an ANSI-C quote, text printed in a
 * given style, and a word whose quotes and backslashes are dropped however deeply they nest. All
 * three append to the caller's string and share the digit reader, the table of one-letter escapes
 * and the UTF-8 writer. They differ in what a zero value does: it ends the first, is written as a
 * byte by the octal and \x escapes of the second, and is left out by the third.
 */
#include "cmdparsers/sh/ansi_c_quote.h"

#include <cstdint>

#include <unicode/utf8.h>

namespace zanthagent::cmdparsers::sh::scan {
namespace {

int digit_value(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    // A digit too large for the base is no digit: '8' in base 8 gives -1, which ends the number.
    return v < base ? v : -1;
}

// Reads up to `most` digits of `base` at i; `count` tells how many there were.
std::uint32_t number(std::string_view body, std::size_t& i, int base, int most, int& count) {
    // Callers ask for at most eight hex digits, which just fill 32 bits, so the value can't
    // overflow. A count of 0 tells "no digits" from a number that is zero.
    std::uint32_t value = 0;
    for (count = 0; count < most && i < body.size(); ++count, ++i) {
        const int d = digit_value(body[i], base);
        if (d < 0) break;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    return value;
}

void append_utf8(std::uint32_t cp, std::string& out) {
    std::uint8_t bytes[U8_MAX_LENGTH];
    std::int32_t n = 0;
    // The macro doesn't check its input, so callers first replace values above 0x10FFFF with
    // 0xFFFD.
    U8_APPEND_UNSAFE(bytes, n, static_cast<UChar32>(cp));
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

char simple_escape(char c) {
    switch (c) {
        case 'a': return '\a';
        case 'b': return '\b';
        case 'e':
        case 'E': return '\x1b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'v': return '\v';
        case '\\':
        case '\'':
        case '"':
        case '?': return c;
        // Zero can mean "not a one-letter escape" because no entry of the table yields a NUL.
        default: return 0;
    }
}

// The escapes of one letter that printed text knows in the given style.
char printed_simple_escape(char c, PrintedEscapes style) {
    if ((c == '\'' || c == '"' || c == '?') && style != PrintedEscapes::Format) return 0;
    return simple_escape(c);
}

}  // namespace

void append_ansi_c(std::string_view body, std::string& out) {
    std::size_t i = 0;
    while (i < body.size()) {
        const char c = body[i++];
        // A backslash that is the last byte has nothing to escape and is kept.
        if (c != '\\' || i == body.size()) {
            out += c;
            continue;
        }
        const char e = body[i];
        int count = 0;
        std::uint32_t value = 0;
        if (const char s = simple_escape(e)) {
            ++i;
            out += s;
            continue;
        }
        if (e >= '0' && e <= '7') {
            // Three octal digits can exceed a byte, and the mask keeps the low eight bits: \400 is
            // 256, becomes 0 and so ends the text below.
            value = number(body, i, 8, 3, count) & 0xFF;
        } else if (e == 'x' || e == 'u' || e == 'U') {
            ++i;
            value = number(body, i, 16, e == 'x' ? 2 : e == 'u' ? 4 : 8, count);
            if (count == 0) {
                out += '\\';
                out += e;
                continue;
            }
            if (e != 'x') {
                if (value == 0) return;
                append_utf8(value > 0x10FFFF ? 0xFFFD : value, out);
                continue;
            }
        } else if (e == 'c' && i + 1 < body.size()) {
            // The low five bits give the control character: \cA takes 0x41 to 0x01. The step of 2
            // passes both the c and the character after it.
            value = static_cast<unsigned char>(body[i + 1]) & 0x1F;
            i += 2;
        } else {
            // Only the backslash is written; i still stands on the next character, which the
            // following round copies, so \q stays \q.
            out += '\\';
            continue;
        }
        if (value == 0) return;
        out += static_cast<char>(value);
    }
}

// Decodes the escape whose backslash is at i and returns the index to go on from. An unknown
// escape yields just its backslash, and the caller then copies the rest as plain text.
std::size_t append_printed_escape(std::string_view body, std::size_t i, PrintedEscapes style, std::string& out,
                                  bool& stop) {
    ++i;
    if (i == body.size()) {
        out += '\\';
        return i;
    }
    const char e = body[i];
    if (const char s = printed_simple_escape(e, style)) {
        out += s;
        return i + 1;
    }
    int count = 0;
    // Octal: up to three digits in a format; elsewhere a leading zero and up to three more (echo
    // knows no other), or up to three digits that begin with another one.
    if (e >= '0' && e <= '7' && (style != PrintedEscapes::Echo || e == '0')) {
        // Skipping the leading zero leaves room for three more digits: \0101 gives 'A' here, while
        // a format reads \010 and then a plain 1. A lone \0 reads no digits and appends a NUL
        // byte.
        if (style != PrintedEscapes::Format && e == '0') ++i;
        out += static_cast<char>(number(body, i, 8, 3, count) & 0xFF);
        return i;
    }
    if (e == 'x' || e == 'u' || e == 'U') {
        // The digits are read through a copy of the index, so when there are none i still points
        // at the letter and it is kept.
        std::size_t j = i + 1;
        const std::uint32_t value = number(body, j, 16, e == 'x' ? 2 : e == 'u' ? 4 : 8, count);
        if (count != 0) {
            if (e == 'x') {
                out += static_cast<char>(value);
            } else {
                append_utf8(value > 0x10FFFF ? 0xFFFD : value, out);
            }
            return j;
        }
    } else if (e == 'c' && style != PrintedEscapes::Format) {
        stop = true;
        return i + 1;
    }
    out += '\\';
    return i;
}

// Returns false when \c cut the output short; what came before it is already in out.
bool append_printed(std::string_view body, PrintedEscapes style, std::string& out) {
    std::size_t i = 0;
    bool stop = false;
    while (i < body.size()) {
        const auto escape = body.find('\\', i);
        if (escape == std::string_view::npos) {
            out.append(body.substr(i));
            break;
        }
        out.append(body.substr(i, escape - i));
        i = append_printed_escape(body, escape, style, out, stop);
        if (stop) return false;
    }
    return true;
}

void append_at_any_depth(std::string_view word, bool separating, std::string& out) {
    for (std::size_t i = 0; i < word.size();) {
        const char c = word[i];
        if (c == '\'' || c == '"' || c == '`' || (c == '$' && i + 1 < word.size() && word[i + 1] == '\'')) {
            i += c == '$' ? 2 : 1;
            continue;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        while (i < word.size() && word[i] == '\\') ++i;
        // A whole run of backslashes counts as one, since each level of quoting may have doubled
        // it; a run that ends the word is dropped.
        if (i == word.size()) break;
        const char e = word[i];
        int count = 0;
        std::uint32_t value = 0;
        if (e >= '0' && e <= '7') {
            value = number(word, i, 8, 3, count) & 0xFF;
        } else if (e == 'x' || e == 'u' || e == 'U') {
            ++i;
            value = number(word, i, 16, e == 'x' ? 2 : e == 'u' ? 4 : 8, count);
            if (count == 0) continue;
            if (e != 'x') {
                append_utf8(value > 0x10FFFF ? 0xFFFD : value, out);
                continue;
            }
        } else if (const char s = simple_escape(e); separating && s != '\0' && s != e) {
            out += s;
            ++i;
            continue;
        } else {
            continue;  // the backslash goes; the character after it is read as any other
        }
        if (value != 0) out += static_cast<char>(value);
    }
}

}  // namespace zanthagent::cmdparsers::sh::scan
