#include "features/file_access/rule_trie.h"

#include <algorithm>
#include <limits>

namespace zanthagent::features::file_access {

namespace {

template <class Children>
auto lower_bound_by_name(Children& children, std::string_view component) {
    return std::lower_bound(children.begin(), children.end(), component,
                            [](const auto& node, std::string_view name) { return node.name < name; });
}

}  // namespace

const FileAccessRuleTrie::Node* FileAccessRuleTrie::Node::child(std::string_view component) const {
    auto it = lower_bound_by_name(children, component);
    return it != children.end() && it->name == component ? &*it : nullptr;
}

FileAccessRuleTrie::Node& FileAccessRuleTrie::Node::child_or_insert(std::string_view component) {
    auto it = lower_bound_by_name(children, component);
    if (it != children.end() && it->name == component) return *it;
    return *children.insert(it, Node{std::string(component), std::nullopt, {}});
}

bool FileAccessRuleTrie::insert(FileAccessRuleInternal rule) {
    Node* node = &root_;
    if (rule.os_path) {
        for (std::string_view component : rule.os_path->components()) node = &node->child_or_insert(component);
    }
    if (!node->rules) node->rules.emplace();
    auto& rules = *node->rules;
    auto at = std::lower_bound(rules.begin(), rules.end(), rule);
    if (at != rules.end() && *at == rule) return false;
    rules.insert(at, std::move(rule));
    return true;
}

const FileAccessRuleInternal* FileAccessRuleTrie::find(std::span<const std::string_view> components,
                                                       const FileAccessRequest& request) const {
    // Locations deeper than `limit` components were already tried (or do not exist).
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    for (;;) {
        const Node* best = nullptr;
        std::size_t best_depth = 0;
        const Node* node = &root_;
        for (std::size_t depth = 0;; ++depth) {
            if (node->rules) {
                best = node;
                best_depth = depth;
            }
            if (depth + 1 >= limit || depth >= components.size()) break;
            node = node->child(components[depth]);
            if (node == nullptr) break;
        }
        if (best == nullptr) return nullptr;
        const auto& rules = *best->rules;
        for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
            if (it->applies_to(request)) return &*it;
        }
        if (best_depth == 0) return nullptr;
        limit = best_depth;
    }
}

}  // namespace zanthagent::features::file_access
