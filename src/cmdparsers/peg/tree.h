// The parse tree of one successful run: nodes with a rule, a byte span of the input and their
// children in input order. The tree keeps a view of the input, not a copy.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdparsers/peg/state.h"
#include "json/error.h"

namespace zanthagent::cmdparsers::peg {

template <class R>
class NodeRef;

// Nodes from `first` up to `last` (exclusive), each the following sibling of the one before.
template <class R>
class Siblings {
public:
    class iterator {
    public:
        using value_type = NodeRef<R>;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const NodeBuffer* nodes, std::string_view text, std::uint32_t i)
            : nodes_(nodes), text_(text), i_(i) {}
        NodeRef<R> operator*() const { return {nodes_, text_, i_}; }
        iterator& operator++() {
            i_ = (*nodes_)[i_].next;
            return *this;
        }
        iterator operator++(int) {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

    private:
        const NodeBuffer* nodes_ = nullptr;
        std::string_view text_;
        std::uint32_t i_ = 0;
    };

    Siblings(const NodeBuffer* nodes, std::string_view text, std::uint32_t first, std::uint32_t last)
        : nodes_(nodes), text_(text), first_(first), last_(last) {}
    iterator begin() const { return {nodes_, text_, first_}; }
    iterator end() const { return {nodes_, text_, last_}; }
    bool empty() const { return first_ == last_; }

private:
    const NodeBuffer* nodes_;
    std::string_view text_;
    std::uint32_t first_;
    std::uint32_t last_;
};

// A node of a tree; valid while the tree lives.
template <class R>
class NodeRef {
public:
    NodeRef(const NodeBuffer* nodes, std::string_view text, std::uint32_t index)
        : nodes_(nodes), text_(text), index_(index) {}

    R rule() const { return static_cast<R>(node().rule); }
    std::uint32_t begin() const { return node().begin; }
    std::uint32_t end() const { return node().end; }
    // The input between the node's offsets: a view of the text given to the parser.
    std::string_view text() const { return text_.substr(node().begin, node().end - node().begin); }
    Siblings<R> children() const { return {nodes_, text_, index_ + 1, node().next}; }
    std::optional<NodeRef> first_child() const {
        if (index_ + 1 == node().next) return std::nullopt;
        return NodeRef{nodes_, text_, index_ + 1};
    }
    // Whether the node is the last of its parent's children.
    bool last_of(const NodeRef& parent) const { return node().next == parent.node().next; }
    // What a NodeRef is made of, for keeping it in a plain record: the tree's nodes, the whole text
    // parsed, and the node's index.
    const NodeBuffer* nodes() const { return nodes_; }
    std::string_view tree_text() const { return text_; }
    std::uint32_t index() const { return index_; }

    // `rule "text" begin..end [child, child]`, children rendered the same way, a text longer than
    // kShownText bytes cut there (and "..." after it). The walk keeps its own stack, so a node of
    // any depth renders.
    std::string debug_string() const;
    static constexpr std::size_t kShownText = 80;

private:
    const Node& node() const { return (*nodes_)[index_]; }

    const NodeBuffer* nodes_;
    std::string_view text_;
    std::uint32_t index_;
};

template <class R>
class ParseTree {
public:
    ParseTree(std::string_view text, NodeBuffer nodes, std::uint64_t steps)
        : text_(text), nodes_(std::move(nodes)), steps_(steps) {}

    // The top-level nodes: the node of the start rule, or none for a silent start rule.
    Siblings<R> top() const { return {&nodes_, text_, 0, nodes_.size()}; }
    std::optional<NodeRef<R>> first() const {
        if (nodes_.size() == 0) return std::nullopt;
        return NodeRef<R>{&nodes_, text_, 0};
    }
    std::string_view text() const { return text_; }
    std::size_t node_count() const { return nodes_.size(); }
    const NodeBuffer* nodes() const { return &nodes_; }
    std::uint64_t steps() const { return steps_; }

private:
    std::string_view text_;
    NodeBuffer nodes_;
    std::uint64_t steps_;
};

template <class R>
std::string NodeRef<R>::debug_string() const {
    struct Open {
        std::uint32_t next;
        bool has_child;
    };
    std::string out;
    std::vector<Open> open;
    const auto& nodes = *nodes_;
    for (std::uint32_t i = index_; i < node().next; ++i) {
        const Node& n = nodes[i];
        while (!open.empty() && open.back().next <= i) {
            out += ']';
            open.pop_back();
        }
        if (!open.empty()) {
            if (open.back().has_child) out += ", ";
            open.back().has_child = true;
        }
        out += rule_name(static_cast<R>(n.rule));
        out += ' ';
        // A node's text is shown up to kShownText bytes, so that the rendering of a tree stays
        // linear in its nodes however deep they nest.
        auto shown = text_.substr(n.begin, n.end - n.begin);
        const bool cut = shown.size() > kShownText;
        if (cut) {
            std::size_t end = kShownText;
            while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) --end;
            shown = shown.substr(0, end);
        }
        json::append_debug_quoted(out, shown);
        if (cut) out += "...";
        out += ' ' + std::to_string(n.begin) + ".." + std::to_string(n.end);
        if (n.next != i + 1) {
            out += " [";
            open.push_back({n.next, false});
        }
    }
    out.append(open.size(), ']');
    return out;
}

}  // namespace zanthagent::cmdparsers::peg
