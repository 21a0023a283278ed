// The rules of the Windows command-line grammar, in the order in which parse errors list them.
#pragma once

#include <cstdint>
#include <string_view>

namespace zanthagent::cmdparsers::cmd {

enum class Rule : std::uint16_t {
    WHITESPACE,
    COMMENT,
    quote,
    file_separator,
    carroted_new_line,
    compound_delim,
    fd_redirect,
    segment,
    root_path,
    dir_name,
    dir,
    path,
    file,
    slash_arg,
    arg,
    cmd_arg_na,
    cmd_name,
    cmd_path,
    cmd_arg,
    common_shells,
    shell_subcommand_flags,
    shell_path,
    sub_command,
    redirect,
    base_cmd,
    shell_cmd,
    command,
    compound_command,
    cmd_arg_base_nosp_atomic_nondelim,
    cmd_arg_nosp_quoted_nondelim,
    cmd_arg_nosp_unquoted_nondelim,
    cmd_arg_non_exec,
    cmd_and_args_non_exec,
    non_shell_exec,
};

inline constexpr std::size_t kRuleCount = static_cast<std::size_t>(Rule::non_shell_exec) + 1;

// The rule's name exactly as listed above.
std::string_view rule_name(Rule rule);

}  // namespace zanthagent::cmdparsers::cmd
