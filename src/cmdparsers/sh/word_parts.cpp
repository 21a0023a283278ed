/*
 * Steps through a shell word by index and expands nothing. default_word drives the other two: at
 * each position it first asks empty_substitution what to drop, then has past_quoted measure a
 * quoted stretch to copy whole. No state is kept between calls.
 */
#include "cmdparsers/sh/word_parts.h"

#include <algorithm>

#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::expand {

// Reads w[i] unchecked, so i must be below the size. A part left unclosed ends at the size.
std::uint32_t past_quoted(std::string_view w, std::uint32_t i) {
    const auto n = static_cast<std::uint32_t>(w.size());
    const char c = w[i];
    if (c == '\\') return std::min(i + 2, n);
    if (c == '\'' || c == '`') {
        // A backslash shields the next character only between backquotes; between single quotes it
        // is a plain byte. The step of two can overshoot n, hence the clamp.
        std::uint32_t j = i + 1;
        while (j < n && w[j] != c) j += c == '`' && w[j] == '\\' ? 2 : 1;
        return std::min(j + 1, n);
    }
    if (c == '"') {
        std::uint32_t j = i + 1;
        while (j < n && w[j] != '"') j += w[j] == '\\' ? 2 : 1;
        return std::min(j + 1, n);
    }
    if (c == '$' && i + 1 < n) {
        const char next = w[i + 1];
        if (next == '\'') {
            std::uint32_t j = i + 2;
            while (j < n && w[j] != '\'') j += w[j] == '\\' ? 2 : 1;
            return std::min(j + 1, n);
        }
        if (next == '{' || next == '(') {
            const char close = next == '{' ? '}' : ')';
            std::uint32_t depth = 0;
            // Starts on the opener itself, so depth is 1 before a closer is met: "${a${b}}" rises
            // to 2, drops to 1 at the first "}" and ends at the second.
            std::uint32_t j = i + 1;
            for (; j < n; ++j) {
                if (w[j] == '\\') {
                    ++j;
                } else if (w[j] == next) {
                    ++depth;
                } else if (w[j] == close && --depth == 0) {
                    break;
                }
            }
            return std::min(j + 1, n);
        }
    }
    return i + 1;
}

std::uint32_t empty_substitution(std::string_view w, std::uint32_t i) {
    const auto n = static_cast<std::uint32_t>(w.size());
    const bool dollar = w[i] == '$' && i + 1 < n && w[i + 1] == '(';
    if (!dollar && w[i] != '`') return 0;
    auto j = i + (dollar ? 2 : 1);
    while (j < n && (scan::is_blank(static_cast<unsigned char>(w[j])) || w[j] == '\n')) ++j;
    // For "$( )" at 0, j stops at 3 and the length is 4.
    if (j < n && w[j] == (dollar ? ')' : '`') && (dollar || j > i)) return j + 1 - i;
    return 0;
}

// Appends to `out` without clearing it, and a false return can leave part of the word there.
bool default_word(std::string_view w, std::uint32_t from, std::string& out, std::uint32_t& end) {
    const auto n = static_cast<std::uint32_t>(w.size());
    auto k = from;
    while (k < n && w[k] != '}') {
        // Must precede the test for "$" and backquote, which would refuse "$()" as an expansion.
        if (const auto empty = empty_substitution(w, k)) {
            k += empty;
            continue;
        }
        const char c = w[k];
        if (c == '$' || c == '`' || c == '{') return false;
        if (c == '\'' || c == '"' || c == '\\') {
            // Copied with its quote marks, so the "}" in "a'}'b}" does not end the word.
            const auto e = past_quoted(w, k);
            out.append(w.substr(k, e - k));
            k = e;
            continue;
        }
        out += c;
        ++k;
    }
    end = k;
    // False when the text runs out before a "}", with `end` then at the size.
    return k < n;
}

}  // namespace zanthagent::cmdparsers::sh::expand
