// The parse driver shared by both command-line grammars: runs the grammar over a command line and
// walks the tree into the list of simple commands with their argument counts, depth first in
// input order. A shell invocation is recorded before the commands of its sub-command, whose text
// is parsed again from scratch.
//
// G describes a grammar:
//   using Rule = ...;                                   its rule enumeration
//   static constexpr std::string_view target;           the diagnostics' log target
//   static peg::ParseResult<Rule> parse(Rule, std::string_view, peg::Limits);
//   static constexpr bool shell_invocation(Rule);       nodes walked as a shell with a sub-command
//   static constexpr bool shell_path(Rule);             the program path inside such a node
//   static constexpr bool shell_name(Rule);             the name inside that path
//   static constexpr bool shell_argument(Rule);         children counted as the shell's arguments
//
// Nothing here recurses per delimiter: a chain of commands is walked in a loop. Recursion happens
// only per nested sub-command, and each sub-command is parsed with one nesting level less, so the
// whole walk stays within the nesting limit of the first parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/parse_observer.h"
#include "cmdparsers/parsed_command.h"
#include "cmdparsers/peg/parser.h"

namespace zanthagent::cmdparsers {

template <class G>
class Walker {
public:
    using Rule = typename G::Rule;
    using Node = peg::NodeRef<Rule>;

    explicit Walker(ParseObserver* observer) : observer_(observer) {}

    // Commands of `text` (all of it a view of the caller's command line) appended to `out`.
    void parse(std::string_view text, bool non_shell_exec, std::uint32_t nesting_left,
               std::vector<ParsedCommand>& out) const {
        const Rule start = non_shell_exec ? Rule::non_shell_exec : Rule::compound_command;
        const auto result = G::parse(start, text, peg::Limits{nesting_left});
        if (!result) {
            if (observer_) {
                observer_->ran(text, result.error().steps);
                observer_->diagnostic(G::target, "ERROR " + result.error().debug_string());
            }
            return;
        }
        if (observer_) observer_->ran(text, result->steps());
        if (const auto top = result->first()) navigate(*top, nesting_left, out);
    }

    void navigate(const Node& node, std::uint32_t nesting_left, std::vector<ParsedCommand>& out) const {
        const Rule rule = node.rule();
        if (rule == Rule::compound_command) {
            chain(node, nesting_left, out);
        } else if (rule == Rule::command || rule == Rule::non_shell_exec) {
            const auto child = node.first_child();
            if (!child) return;
            const Rule simple = rule == Rule::command ? Rule::base_cmd : Rule::cmd_and_args_non_exec;
            if (G::shell_invocation(child->rule())) {
                shell(*child, nesting_left, out);
            } else if (child->rule() == simple) {
                out.push_back(base_cmd(*child));
            } else {
                report("ERROR NavAST Command - invalid rule ", *child);
            }
        } else if (G::shell_invocation(rule)) {
            shell(node, nesting_left, out);
        } else {
            report("ERROR NavAST top - invalid rule ", node);
        }
    }

    ParsedCommand base_cmd(const Node& node) const {
        ParsedCommand cmd{{}, 0};
        for (const Node child : node.children()) {
            switch (child.rule()) {
                case Rule::cmd_path:
                    for (const Node part : child.children()) {
                        if (part.rule() == Rule::cmd_name) {
                            cmd.command = part.text();
                        } else if (part.rule() != Rule::path) {
                            report("ERROR NavAST cmd_path - invalid rule ", part);
                        }
                    }
                    break;
                case Rule::cmd_arg:
                case Rule::cmd_arg_non_exec: ++cmd.arg_count; break;
                case Rule::redirect: break;
                default: report("ERROR NavAST base_cmd - invalid rule ", child);
            }
        }
        return cmd;
    }

private:
    // A compound_command holds one command and, when a delimiter and a further command followed,
    // the nested compound_command of the rest of the chain as its last child.
    void chain(Node node, std::uint32_t nesting_left, std::vector<ParsedCommand>& out) const {
        for (;;) {
            std::optional<Node> rest;
            for (const Node child : node.children()) {
                if (child.rule() == Rule::command) {
                    navigate(child, nesting_left, out);
                } else if (child.rule() == Rule::compound_command && child.last_of(node)) {
                    rest = child;
                } else if (child.rule() == Rule::compound_command) {
                    chain(child, nesting_left, out);
                } else {
                    report("ERROR NavAST Compound Command - invalid rule ", child);
                }
            }
            if (!rest) return;
            node = *rest;
        }
    }

    void shell(const Node& node, std::uint32_t nesting_left, std::vector<ParsedCommand>& out) const {
        ParsedCommand cmd{{}, 0};
        std::string_view sub_command{};
        for (const Node child : node.children()) {
            const Rule rule = child.rule();
            if (G::shell_argument(rule)) {
                ++cmd.arg_count;
            } else if (rule == Rule::redirect) {
            } else if (G::shell_path(rule)) {
                for (const Node part : child.children()) {
                    if (G::shell_name(part.rule())) {
                        cmd.command = part.text();
                    } else if (part.rule() != Rule::path) {
                        report("ERROR NavAST shell_path - invalid rule ", part);
                    }
                }
            } else if (rule == Rule::sub_command) {
                if (const auto inner = child.first_child()) sub_command = inner->text();
                ++cmd.arg_count;
            } else {
                report("ERROR NavAST shell_cmd - invalid rule ", child);
            }
        }
        out.push_back(cmd);
        // A tree holds sub-commands only while nesting is left, so this never goes below zero.
        parse(sub_command, false, nesting_left == 0 ? 0 : nesting_left - 1, out);
    }

    void report(std::string_view opening, const Node& node) const {
        if (!observer_) return;
        observer_->diagnostic(G::target, std::string(opening) + node.debug_string() + " found");
    }

    ParseObserver* observer_;
};

// The three entries of a driver module.
template <class G>
std::vector<ParsedCommand> parse_command_line(std::string_view text, bool non_shell_exec, ParseObserver* observer) {
    std::vector<ParsedCommand> out;
    Walker<G>(observer).parse(text, non_shell_exec, peg::kDefaultMaxNesting, out);
    return out;
}

template <class G>
std::vector<ParsedCommand> navigate_node(const peg::NodeRef<typename G::Rule>& node, ParseObserver* observer) {
    std::vector<ParsedCommand> out;
    Walker<G>(observer).navigate(node, peg::kDefaultMaxNesting, out);
    return out;
}

}  // namespace zanthagent::cmdparsers
