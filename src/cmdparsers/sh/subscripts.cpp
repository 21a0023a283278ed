// Where the subscripts bash evaluates lie in a word's meaning, the text that runs their
// substitutions, and the words of a test command.
#include "cmdparsers/sh/subscripts.h"

#include <algorithm>

#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::subscripts {
namespace {

// The end of the variable's name that begins `meaning`: 0 when none does.
std::uint32_t name_end(std::string_view meaning) {
    // A digit cannot begin a name, so "1a[0]" gives 0, which the callers take as no name.
    std::uint32_t i = 0;
    while (i < meaning.size() && scan::is_name_char(static_cast<unsigned char>(meaning[i]), i == 0)) ++i;
    return i;
}

}  // namespace

// `open` must be the place of a "[", so that `depth` is at least 1 when the first "]" is met. In
// "a[b[1]]" with `open` 1, the "]" at 5 brings the depth from 2 to 1 and the one at 6 brings it to
// 0, so 6 is returned.
std::optional<std::uint32_t> closing_bracket(std::string_view meaning, std::uint32_t open) {
    const auto n = static_cast<std::uint32_t>(meaning.size());
    std::uint32_t depth = 0;
    for (std::uint32_t i = open; i < n;) {
        const char c = meaning[i];
        if (c == '[') {
            ++depth;
            ++i;
        } else if (c == ']') {
            if (--depth == 0) return i;
            ++i;
        } else if (c == '\\') {
            // An escaped bracket is not counted. A backslash that ends the text moves `i` past
            // `n`, which ends the loop with none.
            i += 2;
        } else {
            i = scan::part_end(meaning, i);
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> of_name(std::string_view meaning) {
    const auto open = name_end(meaning);
    // At least one character must stand between the brackets: "a[]" has `open` 1 and size 3, and
    // is refused.
    if (open == 0 || open + 2 >= meaning.size() || meaning[open] != '[' || meaning.back() != ']') return std::nullopt;
    const auto close = closing_bracket(meaning, open);
    // The bracket that closes the first one must be the last character: in "a[1][2]" it is at 3 of
    // 7, so the word is no name.
    if (!close || *close + 1 != meaning.size()) return std::nullopt;
    return meaning.substr(open + 1, *close - open - 1);
}

std::optional<Assignment> of_assignment(std::string_view meaning) {
    const auto end = name_end(meaning);
    if (end == 0) return std::nullopt;
    Assignment out;
    std::uint32_t i = end;
    if (i < meaning.size() && meaning[i] == '[') {
        const auto close = closing_bracket(meaning, i);
        if (!close) return std::nullopt;
        // Unlike in of_name, an empty subscript is accepted here: "a[]=x" gives an empty view, not
        // none.
        out.subscript = meaning.substr(i + 1, *close - i - 1);
        i = *close + 1;
    }
    if (i < meaning.size() && meaning[i] == '+') ++i;
    if (i >= meaning.size() || meaning[i] != '=') return std::nullopt;
    out.value = meaning.substr(i + 1);
    return out;
}

std::optional<std::string_view> of_arithmetic(std::string_view meaning) {
    const auto open = meaning.find('[');
    const auto close = meaning.rfind(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    // Brackets are not paired here: "a[1]+b[2]" gives "1]+b[2".
    return meaning.substr(open + 1, close - open - 1);
}

void append_body(std::string_view subscript, std::string& out) {
    // The longest line of the subscript made of "E"s alone (before a "\r" that may end it): the
    // body's end line is one "E" longer.
    std::size_t longest = 0;
    // With "<=", an empty subscript still gets one pass, and so does the empty line after a final
    // line break; `begin` then becomes size + 1 and ends the loop.
    for (std::size_t begin = 0; begin <= subscript.size();) {
        auto end = subscript.find('\n', begin);
        if (end == std::string_view::npos) end = subscript.size();
        auto line = subscript.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of('E') == std::string_view::npos) longest = std::max(longest, line.size());
        begin = end + 1;
    }
    out += "<<";
    // For the subscript "E\nx", `longest` is 1 and the end line is "EE"; with no such line it is
    // "E".
    out.append(longest + 1, 'E');
    out += '\n';
    out += subscript;
    // A backslash at its end would join the end line to the body.
    if (!subscript.empty() && subscript.back() == '\\') out += ' ';
    out += '\n';
    // No line break follows the end line, so a caller that appends more text must begin a new line
    // first.
    out.append(longest + 1, 'E');
}

void test_words(std::string_view text, std::vector<TextSpan>& out) {
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (scan::is_blank(c) || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '\\' && i + 1 < n && text[i + 1] == '\n') {
            i += 2;
        } else if (c == '&' || c == '|' || c == '(' || c == ')' || c == '<' || c == '>' || c == ';') {
            // Only "&" and "|" pair up: "a&&b" gives the spans 0-1, 1-3 and 3-4, while "((" gives
            // two words.
            const std::uint32_t length = (c == '&' || c == '|') && i + 1 < n && text[i + 1] == text[i] ? 2 : 1;
            out.push_back({i, i + length});
            i += length;
        } else {
            // The span is at least one byte long, so the loop moves on even where word_end returns
            // `i` itself.
            const auto end = std::max(scan::word_end(text, i), i + 1);
            out.push_back({i, end});
            i = end;
        }
    }
}

bool arithmetic_operator(std::string_view word) {
    if (word.size() != 3 || word[0] != '-') return false;
    const auto op = word.substr(1);
    return op == "eq" || op == "ne" || op == "lt" || op == "le" || op == "gt" || op == "ge";
}

}  // namespace zanthagent::cmdparsers::sh::subscripts
