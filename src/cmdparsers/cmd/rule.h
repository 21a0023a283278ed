// The rules of the Windows command-line grammar, in the order in which parse errors list them.
// deferred_command, the last, marks a sub-command left to a parse of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#define ZANTH_CMD_RULES(X) \
    X(WHITESPACE) \
    X(COMMENT) \
    X(quote) \
    X(file_separator) \
    X(carroted_new_line) \
    X(compound_delim) \
    X(fd_redirect) \
    X(segment) \
    X(root_path) \
    X(dir_name) \
    X(dir) \
    X(path) \
    X(file) \
    X(slash_arg) \
    X(arg) \
    X(cmd_arg_na) \
    X(cmd_name) \
    X(cmd_path) \
    X(cmd_arg) \
    X(common_shells) \
    X(shell_subcommand_flags) \
    X(shell_path) \
    X(sub_command) \
    X(redirect) \
    X(base_cmd) \
    X(shell_cmd) \
    X(command) \
    X(compound_command) \
    X(cmd_arg_base_nosp_atomic_nondelim) \
    X(cmd_arg_nosp_quoted_nondelim) \
    X(cmd_arg_nosp_unquoted_nondelim) \
    X(cmd_arg_non_exec) \
    X(cmd_and_args_non_exec) \
    X(non_shell_exec) \
    X(deferred_command)

namespace zanthagent::cmdparsers::cmd {

#define ZANTH_RULE_ENUMERATOR(name) name,
enum class Rule : std::uint16_t { ZANTH_CMD_RULES(ZANTH_RULE_ENUMERATOR) };
#undef ZANTH_RULE_ENUMERATOR

// The rule's name exactly as it is spelt above.
constexpr std::string_view rule_name(Rule rule) {
#define ZANTH_RULE_NAME(name) #name,
    constexpr std::array<std::string_view, 35> names = {ZANTH_CMD_RULES(ZANTH_RULE_NAME)};
#undef ZANTH_RULE_NAME
    const auto i = static_cast<std::size_t>(rule);
    return i < names.size() ? names[i] : std::string_view("?");
}

}  // namespace zanthagent::cmdparsers::cmd
