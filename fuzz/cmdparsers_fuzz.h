// Shared checks of the command-line grammar fuzz targets: any input parses or fails without a
// crash, trees are well formed, commands are views of the input (or own their name after quote
// removal), and parsing is repeatable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cmdparsers/parse_observer.h"
#include "cmdparsers/parsed_command.h"
#include "cmdparsers/peg/tree.h"

namespace zanthagent::cmdparsers::fuzzing {

inline void require(bool ok) {
    if (!ok) std::abort();
}

// Children lie inside their parent, in order and without overlap.
template <class R>
void check_tree(const peg::NodeRef<R>& root, std::string_view text) {
    require(root.begin() <= root.end() && root.end() <= text.size());
    std::vector<peg::NodeRef<R>> stack{root};
    while (!stack.empty()) {
        const auto node = stack.back();
        stack.pop_back();
        std::uint32_t at = node.begin();
        for (const auto child : node.children()) {
            require(child.begin() >= at && child.end() <= node.end() && child.begin() <= child.end());
            at = child.end();
            stack.push_back(child);
        }
    }
}

struct Rendering : ParseObserver {
    void diagnostic(std::string_view, std::string_view message) override { require(!message.empty()); }
};

template <class Parser, class Rule, class ParseFn>
void check(std::string_view text, ParseFn parse) {
    for (const Rule start : {Rule::compound_command, Rule::non_shell_exec}) {
        const auto tree = Parser::parse(start, text);
        if (tree) {
            check_tree(*tree->first(), text);
            (void)tree->first()->debug_string();
        } else {
            require(tree.error().position <= text.size());
            (void)tree.error().debug_string();
        }
    }
    for (const bool non_shell : {false, true}) {
        const auto list = parse(text, non_shell, nullptr);
        // What a line's reading makes stays within a fixed multiple of the line: a script printed
        // into a shell may be longer than the line, though no longer than the room the walk gives
        // the texts it builds (eight lengths of the line and 16 KiB); the names hold no more than
        // that room besides the line's own words; every command has bytes of its own in a text read.
        std::size_t names = 0;
        for (const auto& c : list) {
            require(c.owns_name() || c.command.empty() ||
                    (c.command.data() >= text.data() && c.command.data() + c.command.size() <= text.data() + text.size()));
            require(c.arg_count <= 9 * text.size() + 16384);
            names += c.command.size();
        }
        require(names <= 32 * text.size() + 65536);
        require(list.size() <= 32 * text.size() + 65536);
        Rendering rendering;
        require(parse(text, non_shell, &rendering) == list);
    }
}

}  // namespace zanthagent::cmdparsers::fuzzing
