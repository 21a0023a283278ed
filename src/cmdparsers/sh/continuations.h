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
// in a comment (which the line break ends) is no continuation.
bool join_lines(std::string_view text, std::string& buffer);

}  // namespace zanthagent::cmdparsers::sh::scan
