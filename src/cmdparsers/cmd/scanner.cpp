/*
 * Finds command boundaries and program names in Windows shell text by stepping over byte offsets,
 * without building a tree. Skipping blanks and searching for delimiters share one bounds-aware
 * reader, and the dialect decides which quotes, escapes, comments and line breaks count. Name
 * extraction works separately on a single word and writes to a caller's buffer when characters
 * must be removed. No state survives between calls.
 */
#include "cmdparsers/cmd/scanner.h"

#include <algorithm>

namespace zanthagent::cmdparsers::cmd::scan {
namespace {

constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\0'; }
constexpr bool is_line_break(unsigned char c) { return c == '\n' || c == '\r'; }

struct Reader {
    std::string_view text;
    // Initialised from `text`, so it must stay declared after it.
    std::uint32_t size = static_cast<std::uint32_t>(text.size());

    // Unchecked: the caller must know that `i` is below `size`.
    unsigned char operator[](std::uint32_t i) const { return static_cast<unsigned char>(text[i]); }
    bool at(std::uint32_t i, char c) const { return i < size && text[i] == c; }
    std::uint32_t line_end(std::uint32_t i) const {
        while (i < size && !is_line_break((*this)[i])) ++i;
        return i;
    }
    // Past a PowerShell comment at i: "<#" to "#>", or "#" to the end of the line.
    std::uint32_t past_comment(std::uint32_t i) const {
        // The line break itself is left unread, so the delimiter search can still report it.
        if ((*this)[i] == '#') return line_end(i);
        // The search starts past "<#", so in "<#>" the opening "#" cannot also serve as the
        // closing one.
        const auto close = text.find("#>", i + 2);
        return close == std::string_view::npos ? size : static_cast<std::uint32_t>(close) + 2;
    }
    bool comment_at(std::uint32_t i) const { return (*this)[i] == '#' || ((*this)[i] == '<' && at(i + 1, '#')); }
    // Past a redirection operator at i ("<" or ">"), a "&" or ">" joined to it included.
    std::uint32_t past_redirection(std::uint32_t i) const { return at(i + 1, '&') || at(i + 1, '>') ? i + 2 : i + 1; }
};

}  // namespace

std::uint32_t skip_blank_lines(std::string_view text, std::uint32_t pos, Dialect dialect) {
    const Reader r{text};
    std::uint32_t i = pos;
    while (i < r.size) {
        if (is_blank(r[i]) || is_line_break(r[i])) {
            ++i;
        } else if (dialect == Dialect::PowerShell && r.comment_at(i)) {
            i = r.past_comment(i);
        } else {
            break;
        }
    }
    return i;
}

// Reading starts at 0 rather than at `at`, because whether `at` lies inside quotes or a comment
// depends on the text before it.
Delimiter next_delimiter(std::string_view text, std::uint32_t at, Dialect dialect, std::uint64_t& scanned) {
    const Reader r{text};
    const bool powershell = dialect == Dialect::PowerShell;
    std::uint32_t i = 0;
    bool token_start = true;
    Delimiter found;
    while (i < r.size && !found.found()) {
        const unsigned char c = r[i];
        std::uint32_t delimiter = 0;
        if (c == '"') {
            // cmd: quoting ends at the next quote; PowerShell: a backquote escapes one.
            ++i;
            while (i < r.size && r[i] != '"') i += powershell && r[i] == '`' ? 2 : 1;
            // An escape step of 2 may overshoot the end, and an unclosed quote runs to it; both
            // are clamped here.
            i = std::min(i + 1, r.size);
            token_start = false;
        } else if (powershell && c == '\'') {
            const auto close = text.find('\'', i + 1);
            i = close == std::string_view::npos ? r.size : static_cast<std::uint32_t>(close) + 1;
            token_start = false;
        } else if ((!powershell && c == '^') || (powershell && c == '`')) {
            i = std::min(i + 2, r.size);
            // Tested before redirections, since "<#" would otherwise be read as an input operator.
            token_start = false;
        } else if (powershell && token_start && r.comment_at(i)) {
            i = r.past_comment(i);
        } else if (c == '<' || c == '>') {
            // Takes the "&" of "2>&1" along with the operator, so it is not reported as a
            // delimiter.
            i = r.past_redirection(i);
            token_start = true;
        } else if (c == '&' || c == '|') {
            delimiter = r.at(i + 1, static_cast<char>(c)) ? 2 : 1;
        } else if (powershell && (c == ';' || c == '\n')) {
            delimiter = 1;
        } else if (powershell && c == '\r') {
            delimiter = r.at(i + 1, '\n') ? 2 : 1;
        } else {
            token_start = is_blank(c) || is_line_break(c);
            ++i;
        }
        if (delimiter != 0) {
            if (i >= at) {
                found = {i, delimiter};
            } else {
                // In "a&&b" with `at` 2, the pair at 1 is stepped over whole, so its second "&" is
                // not reported.
                i += delimiter;
                token_start = true;
            }
        }
    }
    // A found delimiter is not counted, as `i` still stands on it.
    scanned += std::min(i, r.size);
    return found;
}

std::string_view program_name(std::string_view word, std::string& buffer) {
    if (word.find_first_of("\"^") == std::string_view::npos) return word;
    buffer.clear();
    bool quoted = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '^' && !quoted && i + 1 < word.size()) {
            // A caret inside quotes, or as the last character, is kept literally.
            buffer += word[++i];
        } else {
            buffer += c;
        }
    }
    // `C:\bin\c^md` becomes `C:\bin\cmd` in the buffer; the last separator is at 6, so the view is
    // "cmd", valid until the buffer changes.
    const auto slash = buffer.find_last_of("\\/");
    return slash == std::string::npos ? std::string_view(buffer) : std::string_view(buffer).substr(slash + 1);
}

}  // namespace zanthagent::cmdparsers::cmd::scan
