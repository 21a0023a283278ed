// Compact views of parse results for tables of cases.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cmdparsers/parsed_command.h"
#include "cmdparsers/peg/parser.h"
#include "cmdparsers/peg/tree.h"

namespace zanthagent::cmdparsers {

inline void PrintTo(const ParsedCommand& c, std::ostream* os) { *os << '{' << c.command << ", " << c.arg_count << '}'; }

}  // namespace zanthagent::cmdparsers

namespace zanthagent::cmdparsers::testing {

// The nodes of the given rules in pre-order, each as `rule«text»`, separated by blanks.
template <class R>
std::string outline(const peg::NodeRef<R>& root, std::initializer_list<R> rules) {
    std::string out;
    std::vector<peg::NodeRef<R>> stack{root};
    while (!stack.empty()) {
        const auto node = stack.back();
        stack.pop_back();
        for (R r : rules) {
            if (node.rule() != r) continue;
            if (!out.empty()) out += ' ';
            out += std::string(rule_name(r)) + "«" + std::string(node.text()) + "»";
        }
        const auto at = stack.size();
        for (const auto child : node.children()) stack.insert(stack.begin() + static_cast<std::ptrdiff_t>(at), child);
    }
    return out;
}

// Commands as `name:count`, separated by commas.
inline std::string commands(const std::vector<ParsedCommand>& list) {
    std::string out;
    for (const auto& c : list) {
        if (!out.empty()) out += ", ";
        out += std::string(c.command) + ":" + std::to_string(c.arg_count);
    }
    return out;
}

// A command line and the shape of its tree.
struct Shape {
    const char* line;
    const char* outline;  // the nodes of the chosen rules, in pre-order
    const char* rest;     // the text after the start rule's match
};

template <class R>
void expect_shapes(R start, std::initializer_list<R> rules, std::initializer_list<Shape> cases) {
    for (const auto& c : cases) {
        const auto tree = peg::Parser<R>::parse(start, c.line);
        ASSERT_TRUE(tree) << c.line << ": " << tree.error().debug_string();
        const auto top = *tree->first();
        EXPECT_EQ(outline(top, rules), c.outline) << c.line;
        EXPECT_EQ(std::string(tree->text().substr(top.end())), c.rest) << c.line;
    }
}

// A command line and its commands.
struct Case {
    const char* line;
    const char* commands;
};

template <class Parse>
void expect_commands(Parse parse, bool non_shell_exec, std::initializer_list<Case> cases) {
    for (const auto& c : cases) EXPECT_EQ(commands(parse(c.line, non_shell_exec, nullptr)), c.commands) << c.line;
}

}  // namespace zanthagent::cmdparsers::testing
