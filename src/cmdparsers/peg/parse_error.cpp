#include "cmdparsers/peg/parse_error.h"

#include "cmdparsers/peg/utf8.h"

namespace zanthagent::cmdparsers::peg {

Location locate(std::string_view text, std::uint32_t position) {
    Location loc;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const auto size = static_cast<std::uint32_t>(text.size());
    std::uint32_t line_start = 0;
    for (std::uint32_t i = 0; i < position && i < size; i += utf8::char_length(data, i, size)) {
        if (data[i] == '\n') {
            ++loc.line;
            loc.column = 1;
            line_start = i + 1;
        } else {
            ++loc.column;
        }
    }
    auto line_end = text.find_first_of("\r\n", line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    loc.line_text = text.substr(line_start, line_end - line_start);
    return loc;
}

}  // namespace zanthagent::cmdparsers::peg
