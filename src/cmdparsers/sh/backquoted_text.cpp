// The meaning of a backquoted command's text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmdparsers/sh/compound_forms.h"
#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::forms {

// Takes off one level of backslashes, those before a backslash, a backquote or "$". The result
// views `text` itself when it holds no backslash, else `buffer`, so both must outlive it.
std::string_view unescape_backquoted(std::string_view text, std::string& buffer) {
    if (text.find('\\') == std::string_view::npos) return text;
    buffer.clear();
    buffer.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The escaped character is copied without being read as an escape again: `\\$` gives `\$`.
        // A backslash that ends the text stays.
        if (text[i] == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '\\' || text[i + 1] == '`' || text[i + 1] == '$')) {
            ++i;
        }
        buffer += text[i];
    }
    return buffer;
}

}  // namespace zanthagent::cmdparsers::sh::forms
