// Backslash escapes as the shell decodes them: in $'...' quoting before it runs a word, and in what
// echo -e and printf print.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zanthagent::cmdparsers::sh::scan {

// Appends the meaning of `body` (the text between "$'" and the closing quote) to `out`: \a \b \e
// \E \f \n \r \t \v \\ \' \" \?, octal \nnn, \xHH, \uHHHH and \UHHHHHHHH (as UTF-8), \cX (the
// control character); any other backslash stays with the character after it. A zero byte ends
// the quoted text there, as it does for the shell (what follows the closing quote still counts).
void append_ansi_c(std::string_view body, std::string& out);

// The escapes of printed text, which differ a little by where they stand.
enum class PrintedEscapes : std::uint8_t {
    Format,    // printf's format: also \" \' \?, octal \nnn; "\c" is no escape
    Argument,  // an argument printed by printf's %b: octal \0nnn and \nnn; "\c" ends all output
    Echo,      // echo -e: octal \0nnn only; "\c" ends all output
};

// Appends the meaning of the escape whose backslash is at `body[i]` to `out` and returns where
// the text goes on: \a \b \e \E \f \n \r \t \v \\, octal as the style says, \xHH, \uHHHH and
// \UHHHHHHHH (as UTF-8); any other backslash is printed as it stands and the character after it is
// read as if no backslash came before it ("\%s" in a format prints "\" and converts "%s"). A zero
// byte is printed like any other. Sets `stop` at a "\c" that ends all output.
std::size_t append_printed_escape(std::string_view body, std::size_t i, PrintedEscapes style, std::string& out,
                                  bool& stop);

// Appends `body` with its escapes decoded; false when a "\c" ended all output there.
bool append_printed(std::string_view body, PrintedEscapes style, std::string& out);

// A word as it may read after any number of levels of quote removal and escape decoding: every
// quote and "$'" gone, and each escape decoded whatever number of backslashes stands before it
// (octal, \xHH, \uHHHH and \UHHHHHHHH; a backslash before anything else goes). `separating`: the
// escapes of blanks and line breaks (\n, \t…) are blanks, as printed; else the letter they escape.
// Linear in the word's length.
void append_at_any_depth(std::string_view word, bool separating, std::string& out);

}  // namespace zanthagent::cmdparsers::sh::scan
