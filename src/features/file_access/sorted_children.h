// The children of a trie node, kept sorted by name: where a component is, or would go.
#pragma once

#include <algorithm>
#include <string_view>

namespace zanthagent::features::file_access {

template <class Children>
auto lower_bound_by_name(Children& children, std::string_view component) {
    return std::lower_bound(children.begin(), children.end(), component,
                            [](const auto& node, std::string_view name) { return node.name < name; });
}

}  // namespace zanthagent::features::file_access
