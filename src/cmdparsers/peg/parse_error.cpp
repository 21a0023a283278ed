/*
 * Turns a byte offset into a line, a column and the line's text by walking the text from its first
 * byte, so the cost grows with the offset. An offset past the end gives the place of the end.
 */
#include "cmdparsers/peg/parse_error.h"

#include <algorithm>

#include "cmdparsers/peg/utf8.h"

namespace zanthagent::cmdparsers::peg {

Location locate(std::string_view text, std::uint32_t position) {
    Location loc;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const auto size = static_cast<std::uint32_t>(text.size());
    std::uint32_t line_start = 0;
    // An offset inside a character counts that character as passed: in a text of one two-byte
    // character, offset 1 gives column 2.
    for (std::uint32_t i = 0; i < position && i < size; i += utf8::char_length(data, i, size)) {
        if (data[i] == '\n') {
            ++loc.line;
            loc.column = 1;
            line_start = i + 1;
        } else {
            ++loc.column;
        }
    }
    auto line = text.substr(std::min<std::size_t>(line_start, text.size()));
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.size() > kLineText) {
        // Cut where a character begins.
        std::size_t cut = kLineText;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line = line.substr(0, cut);
    }
    loc.line_text = line;
    return loc;
}

}  // namespace zanthagent::cmdparsers::peg
