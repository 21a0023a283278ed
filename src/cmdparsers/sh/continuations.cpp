#include "cmdparsers/sh/continuations.h"

#include <algorithm>
#include <cstdint>

#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::scan {
namespace {

// What the text is inside of, kept on a stack: shell text (also inside "$(" and "("), single
// quotes, double quotes, $'...', backquotes, "${".
enum Inside : char { kShellText = 'S', kSingleQuotes = 'Q', kDoubleQuotes = 'D', kAnsiQuotes = 'A', kBackquotes = 'B', kBraces = 'E' };

constexpr bool parts_words(unsigned char c) {
    return is_blank(c) || c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
           c == '<' || c == '>';
}

}  // namespace

bool may_continue_lines(std::string_view text) {
    for (auto at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
        if (at + 1 < text.size() && (text[at + 1] == '\n' || text[at + 1] == '\r')) return true;
    }
    return false;
}

bool join_lines(std::string_view text, std::string& buffer) {
    if (!may_continue_lines(text)) return false;
    const std::size_t n = text.size();
    // The length of the continuation at i, or 0.
    const auto continuation = [&](std::size_t i) -> std::size_t {
        if (text[i] != '\\' || i + 1 >= n) return 0;
        if (text[i + 1] == '\n') return 2;
        return text[i + 1] == '\r' && i + 2 < n && text[i + 2] == '\n' ? 3 : 0;
    };
    const auto next_is = [&](std::size_t i, char c) { return i + 1 < n && text[i + 1] == c; };
    std::string out;
    out.reserve(n);
    std::string stack(1, kShellText);
    bool word_start = true;  // in shell text, where a "#" opens a comment
    bool joined = false;
    std::size_t i = 0;
    while (i < n) {
        const char top = stack.back();
        const auto c = static_cast<unsigned char>(text[i]);
        if (top == kSingleQuotes || top == kAnsiQuotes) {
            // Quoted as written: in $'...' a backslash escapes the next character.
            const std::size_t length = top == kAnsiQuotes && c == '\\' ? std::min<std::size_t>(2, n - i) : 1;
            out.append(text.substr(i, length));
            i += length;
            if (c == '\'') stack.pop_back();
            continue;
        }
        if (const auto length = continuation(i)) {
            i += length;
            joined = true;
            continue;
        }
        if (c == '\\') {
            const std::size_t length = std::min<std::size_t>(2, n - i);
            out.append(text.substr(i, length));
            i += length;
            word_start = false;
            continue;
        }
        if (top == kBackquotes) {
            // A backquoted text's quotes mean what they do once its escapes are removed, when it
            // is read on its own: here it runs to the backquote that closes it.
            if (c == '`') stack.pop_back();
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = 1;
        if (c == '$' && next_is(i, '(')) {
            stack.push_back(kShellText);
            length = 2;
        } else if (c == '$' && next_is(i, '{')) {
            stack.push_back(kBraces);
            length = 2;
        } else if (c == '`') {
            if (top == kBackquotes) {
                stack.pop_back();
            } else {
                stack.push_back(kBackquotes);
            }
        } else if (top == kDoubleQuotes) {
            if (c == '"') stack.pop_back();
        } else if (c == '"') {
            stack.push_back(kDoubleQuotes);
        } else if (c == '\'') {
            stack.push_back(top != kBraces && i > 0 && text[i - 1] == '$' ? kAnsiQuotes : kSingleQuotes);
        } else if (top == kBraces) {
            if (c == '}') stack.pop_back();
        } else if (c == '#' && word_start) {
            // A comment, to the end of its line.
            const auto end = std::min(text.find('\n', i), n);
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        } else if (c == '(') {
            stack.push_back(kShellText);
        } else if (c == ')' && stack.size() > 1 && top == kShellText) {
            stack.pop_back();
        }
        word_start = (top == kShellText || top == kBackquotes) && length == 1 && parts_words(c);
        if (stack.back() == kShellText && length == 2) word_start = true;
        out.append(text.substr(i, length));
        i += length;
    }
    if (!joined) return false;
    buffer = std::move(out);
    return true;
}

}  // namespace zanthagent::cmdparsers::sh::scan
