#include "features/patches/flatten_json.h"

#include <algorithm>

#include "json/string_leaves.h"

namespace zanthagent::features::patches::patches_feature {

std::vector<std::pair<std::string, std::string>> flatten_json(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> out;
    // The root path is present and empty, so every member or element key begins with ".".
    auto leaves = json::string_leaves(body, std::string_view{}, json::MemberOrder::Document);
    if (!leaves) return out;
    out.reserve(leaves->size());
    for (auto& leaf : *leaves) out.emplace_back(std::move(*leaf.path), std::move(leaf.value));
    // Sorted by key; leaves that share a key stay in document order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

}  // namespace zanthagent::features::patches::patches_feature
