// Words of the chunks a text with compound forms was cut into: where one ends, substitutions
// skipped whole, and the meaning of a backquoted command's text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmdparsers/sh/compound_forms.h"
#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::forms {

// Walks the word from pos, jumping over each substitution listed in parts. The spans must be
// sorted by begin, and their offsets are shift higher than those of text: with shift 100, a span
// from 105 to 112 covers 5 to 12 here. holds becomes true when a substitution is met and is
// otherwise left as it was.
std::uint32_t word_end(std::string_view text, std::uint32_t pos, const ChunkParts& parts, bool& holds) {
    constexpr std::uint32_t kNoPart = UINT32_MAX;
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const auto n = static_cast<std::uint32_t>(text.size());
    const TextSpan* part = std::lower_bound(parts.spans, parts.spans + parts.count, pos + parts.shift,
                                            [](const TextSpan& s, std::uint32_t at) { return s.begin < at; });
    const TextSpan* const last = parts.spans + parts.count;
    // The end of the substitution that begins at i, if one does.
    const auto part_at = [&](std::uint32_t i) -> std::uint32_t {
        while (part != last && part->begin < i + parts.shift) ++part;
        if (part == last || part->begin != i + parts.shift) return kNoPart;
        holds = true;
        // At least one byte forward, so that an empty span cannot stall the loop.
        return std::max(part->end - parts.shift, i + 1);
    };
    std::uint32_t i = pos;
    bool quoted = false;
    std::uint32_t braces = 0;
    while (i < n) {
        if (const auto e = part_at(i); e != kNoPart) {
            i = e;
            continue;
        }
        const unsigned char c = d[i];
        if (c == '\\') {
            i += 2;
        } else if (quoted || braces > 0) {
            // Blanks and operators in here do not end the word. A "}" inside quotes closes no
            // brace, so ${a:-"}"} ends at its last byte.
            if (c == '"') quoted = !quoted;
            if (c == '}' && !quoted) --braces;
            ++i;
        } else if (scan::is_blank(c) || c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '<' ||
                   c == '>') {
            break;
        } else if (c == '\'') {
            ++i;
            while (i < n && d[i] != '\'') ++i;
            ++i;
        } else if (c == '"') {
            quoted = true;
            ++i;
        } else if (c == '$' && i + 1 < n && d[i + 1] == '{') {
            ++braces;
            i += 2;
        } else if (c == '$' && i + 1 < n && d[i + 1] == '\'') {
            // $'...', whose backslashes escape.
            i += 2;
            while (i < n && d[i] != '\'') i += d[i] == '\\' ? 2 : 1;
            ++i;
        } else {
            ++i;
        }
    }
    // An escape at the last byte or a quote left open takes i past n.
    return std::min(i, n);
}

// The result is text itself when it holds no backslash, else a view of buffer, valid until buffer
// changes.
std::string_view unescape_backquoted(std::string_view text, std::string& buffer) {
    if (text.find('\\') == std::string_view::npos) return text;
    buffer.clear();
    buffer.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '\\' || text[i + 1] == '`' || text[i + 1] == '$')) {
            // The escaped byte is copied without being tested again, so \\$ becomes \$ and not $.
            // Before any other byte, or at the end, a backslash stays.
            ++i;
        }
        buffer += text[i];
    }
    return buffer;
}

}  // namespace zanthagent::cmdparsers::sh::forms
