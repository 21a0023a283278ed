// A tree over path components whose nodes all live in one array and name their children by
// index. Building, walking, copying and freeing it take a loop or a flat array operation, never
// a stack frame per level, so a path of any depth is safe on a host thread's small stack.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zanthagent::features::file_access {

template <class Payload>
class ComponentTree {
public:
    using NodeId = std::size_t;
    // The node of the empty path.
    static constexpr NodeId kRoot = 0;

    ComponentTree() : nodes_(1) {}

    Payload& operator[](NodeId node) { return nodes_[node].payload; }
    const Payload& operator[](NodeId node) const { return nodes_[node].payload; }

    // The child of `node` named `component`; none when it has no such child.
    std::optional<NodeId> child(NodeId node, std::string_view component) const {
        const auto& children = nodes_[node].children;
        auto it = lower_bound(children, component);
        if (it == children.end() || it->name != component) return std::nullopt;
        return it->node;
    }

    // The node of `path` below `node`, created with default payloads where missing.
    NodeId insert(std::span<const std::string_view> path, NodeId node = kRoot) {
        for (std::string_view component : path) {
            auto& children = nodes_[node].children;
            auto it = lower_bound(children, component);
            if (it != children.end() && it->name == component) {
                node = it->node;
                continue;
            }
            const NodeId created = nodes_.size();
            children.insert(it, Child{std::string(component), created});
            nodes_.emplace_back();  // after the insert: `children` lives in nodes_
            node = created;
        }
        return node;
    }

    // The node of `path`; none when some component has no node.
    std::optional<NodeId> find(std::span<const std::string_view> path) const {
        NodeId node = kRoot;
        for (std::string_view component : path) {
            auto next = child(node, component);
            if (!next) return std::nullopt;
            node = *next;
        }
        return node;
    }

    std::size_t child_count(NodeId node) const { return nodes_[node].children.size(); }

private:
    struct Child {
        std::string name;
        NodeId node;
    };
    struct Node {
        Payload payload{};
        std::vector<Child> children;  // sorted by name
    };

    template <class Children>
    static auto lower_bound(Children& children, std::string_view component) {
        return std::lower_bound(children.begin(), children.end(), component,
                                [](const Child& child, std::string_view name) { return child.name < name; });
    }

    std::vector<Node> nodes_;
};

}  // namespace zanthagent::features::file_access
