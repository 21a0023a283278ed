// The meaning of $'...' quoting: the text between the quotes with its backslash escapes decoded as
// the shell decodes them before running a word.
#pragma once

#include <string>
#include <string_view>

namespace zanthagent::cmdparsers::sh::scan {

// Appends the meaning of `body` (the text between "$'" and the closing quote) to `out`: \a \b \e
// \E \f \n \r \t \v \\ \' \" \?, octal \nnn, \xHH, \uHHHH and \UHHHHHHHH (as UTF-8), \cX (the
// control character); any other backslash stays with the character after it. A zero byte ends
// the quoted text there, as it does for the shell (what follows the closing quote still counts).
void append_ansi_c(std::string_view body, std::string& out);

}  // namespace zanthagent::cmdparsers::sh::scan
