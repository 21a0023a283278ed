// Which command-line grammar the command-injection rules read command lines with, and whether
// command names compare ignoring case: the POSIX shell grammar with exact names, or on Windows the
// Windows grammar with names upper-cased before they are compared.
#pragma once

#include <string_view>
#include <vector>

#include "cmdparsers/parse_observer.h"
#include "cmdparsers/parsed_command.h"

#ifdef _WIN32
#include "cmdparsers/cmd/driver.h"
#else
#include "cmdparsers/sh/driver.h"
#endif

namespace zanthagent::features::cmdi {

struct CommandLineGrammar {
    using ParseFn = std::vector<cmdparsers::ParsedCommand> (*)(std::string_view text, bool non_shell_exec,
                                                               cmdparsers::ParseObserver* observer);
    ParseFn parse;
    // Rule commands and parsed names are upper-cased (full Unicode mapping) before they are compared.
    bool upper_case_commands;
    // A parsed name holding "*", "?" or "[" may be a pathname pattern the shell expands
    // (name_patterns.h).
    bool pattern_names = false;
};

#ifdef _WIN32
inline constexpr CommandLineGrammar kNativeGrammar{&cmdparsers::cmd::parse, true};
#else
inline constexpr CommandLineGrammar kNativeGrammar{&cmdparsers::sh::parse, false, true};
#endif

}  // namespace zanthagent::features::cmdi
