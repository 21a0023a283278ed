// What echo and printf print when all they are given is literal: the text a shell reads as its
// script when such a command is piped into it, alone or with others whose output goes the same way
// (a group's, a process substitution's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/sh/program_word.h"
#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::printed {

// Whether a program prints its arguments: echo or printf.
inline bool is_printer(std::string_view name) { return name == "echo" || name == "printf"; }

// For the printing command that begins at `begin` of `text` (with what comes before its name), when
// all its words are literal, its standard output is not redirected and a pipe follows it: where the
// command it is piped into begins. `read_to` tells where reading the command stopped. `named`:
// `begin` is past the command's name (one that only expanding its word tells). When no pipe
// follows, where the command ends goes to `ended` (given), scan::kNone when its output goes
// elsewhere or not all its words are literal: its output goes where the commands around it send
// theirs.
std::optional<std::uint32_t> piped(std::string_view text, std::uint32_t begin, std::string& buffer,
                                   std::uint32_t& read_to, bool named = false, std::uint32_t* ended = nullptr);

enum class Printed : std::uint8_t {
    Text,
    Unknown,  // the command prints what is not decoded here, or nothing it can be known to print
    TooLong,  // the text would be longer than allowed
};

// What the printing command `command` (from its beginning, up to the pipe or further), or the list
// of them ("echo a; printf b"), prints, built in `out` up to `limit` bytes:
//  - echo: its words joined by blanks, after the options that are words of "-" and the letters
//    n, e and E; with -e (the last of -e and -E counts) their escapes decoded, "\c" ending it all;
//  - printf: its format (after a "--"), with its escapes decoded, "%%" and the conversions %s and
//    %b (the argument's escapes decoded, "\c" ending it all) taking the arguments in turn, missing
//    ones empty; the format again while arguments remain. Any other conversion or an option
//    leaves it Unknown.
// The line break echo prints at the end is left out.
// Its words are what the shell makes of them first (expand::argument_words, with `variables` and
// `positional_set`); a printer with a word whose value only running the line would tell may print
// anything, nothing too: the list prints what the others do, and is Unknown when none is known.
Printed print(std::string_view command, expand::Variables& variables, bool positional_set, std::string& out,
              std::size_t limit);

}  // namespace zanthagent::cmdparsers::sh::printed
