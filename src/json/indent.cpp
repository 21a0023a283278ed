/*
 * Re-indents JSON in a single pass over its characters, without building a value, which is why
 * member order and number spelling survive. Blanks outside strings are dropped and the layout is
 * made anew from the brackets, commas and colons, so text that is already indented comes out the
 * same.
 */
#include "json/indent.h"

#include <cstddef>

namespace zanthagent::json {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

}  // namespace

std::string indent(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t level = 0;
    auto newline = [&] {
        out += '\n';
        out.append(level * 2, ' ');
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '"': {
                // Copy the string literal whole, escapes included.
                std::size_t j = i + 1;
                while (j < text.size() && text[j] != '"') j += (text[j] == '\\') ? 2 : 1;
                // The scan steps over a backslash and the character after it, so \" does not end
                // the string. `substr` stops at the end of the text if the closing quote is
                // missing.
                out.append(text.substr(i, j + 1 - i));
                i = j;
                break;
            }
            case '{':
            case '[': {
                std::size_t j = i + 1;
                while (j < text.size() && is_blank(text[j])) ++j;
                const char close = c == '{' ? '}' : ']';
                out += c;
                // Looking past blanks lets "[ ]" come out as "[]", with `level` untouched.
                if (j < text.size() && text[j] == close) {
                    out += close;
                    i = j;
                } else {
                    ++level;
                    newline();
                }
                break;
            }
            case '}':
            case ']':
                // The level drops before the line break so that the closing bracket lines up with
                // the line that opened it. The check keeps the unsigned `level` from wrapping
                // around on a surplus bracket.
                if (level > 0) --level;
                newline();
                out += c;
                break;
            case ',':
                out += ',';
                newline();
                break;
            case ':': out += ": "; break;
            default:
                if (!is_blank(c)) out += c;
                break;
        }
    }
    return out;
}

}  // namespace zanthagent::json
