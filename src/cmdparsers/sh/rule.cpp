/*
 * Turns a rule's enum value into its text name by using the value as an index into a constant
 * table; the views returned point at string literals, so they never dangle.
 */
#include "cmdparsers/sh/rule.h"

#include <array>

namespace zanthagent::cmdparsers::sh {

std::string_view rule_name(Rule rule) {
    // Position is the only link to the enum: value 2 gives "quote", so a rule added or moved there
    // needs the same change here. Too many names fail to compile, but too few leave empty views at
    // the end.
    static constexpr std::array<std::string_view, kRuleCount> names = {
        "WHITESPACE",
        "COMMENT",
        "quote",
        "file_separator",
        "compound_delim",
        "fd_redirect",
        "segment",
        "dir_name",
        "dir",
        "path",
        "file",
        "arg",
        "cmd_arg_na",
        "cmd_name",
        "cmd_path",
        "cmd_arg",
        "common_shells",
        "shell_subcommand_flags",
        "shell_path",
        "sudo",
        "sudo_path",
        "sudo_arg_taking_flags",
        "sudo_arg_val_nq",
        "sudo_arg_val",
        "sudo_args",
        "sudo_cmd",
        "sub_command",
        "redirect",
        "base_cmd",
        "shell_cmd",
        "command",
        "compound_command",
        "cmd_arg_base_nosp_atomic_nondelim",
        "cmd_arg_nosp_quoted_nondelim",
        "cmd_arg_nosp_unquoted_nondelim",
        "cmd_arg_non_exec",
        "cmd_and_args_non_exec",
        "non_shell_exec",
    };
    const auto i = static_cast<std::size_t>(rule);
    // A value past the table gives "?" instead of reading out of bounds.
    return i < names.size() ? names[i] : std::string_view("?");
}

}  // namespace zanthagent::cmdparsers::sh
