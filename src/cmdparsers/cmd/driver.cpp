#include "cmdparsers/cmd/driver.h"

#include "cmdparsers/walker.h"

namespace zanthagent::cmdparsers::cmd {
namespace {

struct Windows {
    using Rule = cmd::Rule;
    static constexpr std::string_view target = kLogTarget;
    static peg::ParseResult<Rule> parse(Rule start, std::string_view text, peg::Limits limits) {
        return CmdParser::parse(start, text, limits);
    }
    static constexpr bool shell_invocation(Rule r) { return r == Rule::shell_cmd; }
    static constexpr bool shell_path(Rule r) { return r == Rule::shell_path; }
    static constexpr bool shell_name(Rule r) { return r == Rule::common_shells; }
    static constexpr bool shell_argument(Rule r) { return r == Rule::cmd_arg || r == Rule::shell_subcommand_flags; }
};

}  // namespace

std::vector<ParsedCommand> parse(std::string_view text, bool non_shell_exec, ParseObserver* observer) {
    return parse_command_line<Windows>(text, non_shell_exec, observer);
}

std::vector<ParsedCommand> navigate_ast(const NodeRef& node, ParseObserver* observer) {
    return navigate_node<Windows>(node, observer);
}

ParsedCommand handle_base_cmd(const NodeRef& node, ParseObserver* observer) {
    return Walker<Windows>(observer).base_cmd(node);
}

}  // namespace zanthagent::cmdparsers::cmd
