/*
 * Renders text as one double-quoted line for people to read; bytes from 0x80 up are copied
 * unchanged, so UTF-8 characters stay whole.
 */
#include "cmdparsers/peg/tree.h"

namespace zanthagent::cmdparsers::peg {

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Both digits are written even when the high one is zero, so byte 0x01 becomes
                // \x01 and the escape has a fixed width.
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 0xf];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace zanthagent::cmdparsers::peg
