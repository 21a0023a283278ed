// Line continuations: a backslash before a line break, which a shell removes, both, before it
// reads the text any further. A command written over several lines ("sudo \⏎  rm x", "ls && \⏎
// rm x") is one command line to it, and a word cut by one ("r\⏎m") one word.
#pragma once

#include <string>
#include <string_view>

namespace zanthagent::cmdparsers::sh::scan {

// Whether the text may hold a line continuation (a quick look).
bool may_continue_lines(std::string_view text);

// The text with its line continuations removed, built in `buffer`; false (and `buffer` untouched)
// when it holds none. A backslash escaped by another, one inside single quotes or $'...', and one
// in a comment (which the line break ends) is no continuation. A here-document's body is copied
// as its lines stand, up to the line that ends it (in `bash`, inside a substitution, also one that
// begins with the word and holds a ")": the rest of that line is shell text).
bool join_lines(std::string_view text, std::string& buffer, bool bash = true);

}  // namespace zanthagent::cmdparsers::sh::scan
