#include "cmdparsers/sh/driver.h"

#include "cmdparsers/walker.h"

namespace zanthagent::cmdparsers::sh {
namespace {

struct Posix {
    using Rule = sh::Rule;
    static constexpr std::string_view target = kLogTarget;
    static peg::ParseResult<Rule> parse(Rule start, std::string_view text, peg::Limits limits) {
        return CmdParser::parse(start, text, limits);
    }
    static constexpr bool shell_invocation(Rule r) { return r == Rule::shell_cmd || r == Rule::sudo_cmd; }
    static constexpr bool shell_path(Rule r) { return r == Rule::shell_path || r == Rule::sudo_path; }
    static constexpr bool shell_name(Rule r) { return r == Rule::common_shells || r == Rule::sudo; }
    static constexpr bool shell_argument(Rule r) {
        return r == Rule::cmd_arg || r == Rule::shell_subcommand_flags || r == Rule::sudo_args;
    }
};

}  // namespace

std::vector<ParsedCommand> parse(std::string_view text, bool non_shell_exec, ParseObserver* observer) {
    return parse_command_line<Posix>(text, non_shell_exec, observer);
}

std::vector<ParsedCommand> navigate_ast(const NodeRef& node, ParseObserver* observer) {
    return navigate_node<Posix>(node, observer);
}

ParsedCommand handle_base_cmd(const NodeRef& node, ParseObserver* observer) {
    return Walker<Posix>(observer).base_cmd(node);
}

}  // namespace zanthagent::cmdparsers::sh
