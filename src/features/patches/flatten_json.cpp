#include "features/patches/flatten_json.h"

#include <algorithm>

namespace zanthagent::features::patches::patches_feature {

void FlattenScratch::trim(std::size_t max_leaves, std::size_t max_bytes) {
    leaves.trim(largest_body > max_bytes ? 0 : max_leaves);
    if (order.size() > max_leaves) std::vector<std::uint32_t>().swap(order);
    largest_body = 0;
}

void flatten_json_into(std::string_view body, FlattenScratch& scratch, std::vector<RequestItem>& out) {
    out.clear();
    scratch.largest_body = std::max(scratch.largest_body, body.size());
    // The root path is present and empty, so every member or element key begins with ".".
    if (!json::string_leaves_into(body, std::string_view{}, json::MemberOrder::Document, scratch.leaves)) return;
    const auto leaves = scratch.leaves.leaves();
    // Sorted by key; leaves that share a key stay in document order (their positions break ties,
    // which lets the sort work in place).
    scratch.order.resize(leaves.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) scratch.order[i] = static_cast<std::uint32_t>(i);
    std::sort(scratch.order.begin(), scratch.order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::string_view ka = *leaves[a].path;
        const std::string_view kb = *leaves[b].path;
        return ka != kb ? ka < kb : a < b;
    });
    out.reserve(leaves.size());
    for (std::uint32_t i : scratch.order) out.push_back({*leaves[i].path, leaves[i].value});
}

std::vector<std::pair<std::string, std::string>> flatten_json(std::string_view body) {
    FlattenScratch scratch;
    std::vector<RequestItem> items;
    flatten_json_into(body, scratch, items);
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(items.size());
    for (const auto& item : items) out.emplace_back(item.name, item.value);
    return out;
}

}  // namespace zanthagent::features::patches::patches_feature
