// Compact views of parse results for tables of cases.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/parsed_command.h"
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

}  // namespace zanthagent::cmdparsers::testing
