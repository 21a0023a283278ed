/*
 * Files rules under their location and finds the one that governs an open. Insert keeps each
 * location's rules sorted by rank, and find depends on that order to take the strongest applicable
 * rule first.
 */
#include "features/file_access/rule_trie.h"

#include <algorithm>
#include <limits>

namespace zanthagent::features::file_access {

bool FileAccessRuleTrie::insert(FileAccessRuleInternal rule) {
    auto node = ComponentTree<Rules>::kRoot;
    if (rule.os_path) node = tree_.insert(rule.os_path->components());
    Rules& filed = tree_[node];
    if (!filed) filed.emplace();
    auto& rules = *filed;
    auto at = std::lower_bound(rules.begin(), rules.end(), rule);
    // The first of two equal rules stays, so its id is the one reported even if the later rule has
    // another.
    if (at != rules.end() && *at == rule) return false;
    rules.insert(at, std::move(rule));
    return true;
}

const FileAccessRuleInternal* FileAccessRuleTrie::find(std::span<const std::string_view> components,
                                                       const FileAccessRequest& request) const {
    // Locations deeper than `limit` components were already tried (or do not exist).
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    // Each round tries the deepest location with rules above the last one that failed. The limit
    // shrinks every time, so the loop ends at the root at the latest.
    for (;;) {
        const Rules* best = nullptr;
        std::size_t best_depth = 0;
        auto node = ComponentTree<Rules>::kRoot;
        for (std::size_t depth = 0;; ++depth) {
            if (tree_[node]) {
                best = &tree_[node];
                best_depth = depth;
            }
            // Depth counts the components consumed. After "/", "a", "b", "c" fails at depth 4, the
            // next walk stops at depth 3 and can settle on rules at "/a", depth 2.
            if (depth + 1 >= limit || depth >= components.size()) break;
            auto next = tree_.child(node, components[depth]);
            if (!next) break;
            node = *next;
        }
        if (best == nullptr) return nullptr;
        const auto& rules = **best;
        // Rules are stored in ascending rank, so walking backwards meets the highest first. The
        // returned pointer refers into the tree and must not outlive it or a later insert.
        for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
            if (it->applies_to(request)) return &*it;
        }
        if (best_depth == 0) return nullptr;
        limit = best_depth;
    }
}

}  // namespace zanthagent::features::file_access
