// One simple command found in a command line, as the command-injection rules judge it.
#pragma once

#include <cstdint>
#include <string_view>

namespace zanthagent::cmdparsers {

struct ParsedCommand {
    // The program name exactly as written, without its directory: a view of the command line
    // given to the parser, valid as long as that text. Empty when the command had no name.
    std::string_view command;
    // Arguments, counted by node kind; redirections and their targets are no arguments. A shell
    // or sudo invocation counts its flag or options and its sub-command.
    std::uint32_t arg_count = 0;

    bool operator==(const ParsedCommand&) const = default;
};

}  // namespace zanthagent::cmdparsers
