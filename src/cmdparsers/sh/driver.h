// The command-line parse driver of the POSIX build: a command line becomes its list of simple
// commands (name without directory, argument count), shells and sudo included, depth first in
// input order.
#pragma once

#include <string_view>
#include <vector>

#include "cmdparsers/parse_observer.h"
#include "cmdparsers/parsed_command.h"
#include "cmdparsers/sh/cmd_parser.h"

namespace zanthagent::cmdparsers::sh {

using cmdparsers::ParsedCommand;

inline constexpr std::string_view kLogTarget = "zanthagent::cmdparsers::sh";

// Never fails: a command line the grammar cannot read gives an empty list. Starts at the rule
// non_shell_exec when the host runs the program without a shell, else at compound_command. Every
// name is a view of `text`.
std::vector<ParsedCommand> parse(std::string_view text, bool non_shell_exec, ParseObserver* observer = nullptr);

// The commands of one node of a tree of CmdParser (compound_command, command, non_shell_exec,
// shell_cmd or sudo_cmd) and of everything below it.
std::vector<ParsedCommand> navigate_ast(const NodeRef& node, ParseObserver* observer = nullptr);

// The one command of a base_cmd or cmd_and_args_non_exec node.
ParsedCommand handle_base_cmd(const NodeRef& node, ParseObserver* observer = nullptr);

}  // namespace zanthagent::cmdparsers::sh
