#include "features/file_access/discovered_directories.h"

#include <algorithm>

namespace zanthagent::features::file_access {

namespace {

template <class Children>
auto lower_bound_by_name(Children& children, std::string_view component) {
    return std::lower_bound(children.begin(), children.end(), component,
                            [](const auto& node, std::string_view name) { return node.name < name; });
}

}  // namespace

DiscoveredDirectoryTrie::Entry DiscoveredDirectoryTrie::enter(std::span<const std::string_view> directory,
                                                              FileAccessModeInternal mode) {
    Node* node = &root_;
    for (std::string_view component : directory) {
        auto it = lower_bound_by_name(node->children, component);
        if (it == node->children.end() || it->name != component) {
            it = node->children.insert(it, Node{std::string(component), false, false, false, {}});
        }
        node = &*it;
    }
    bool& seen = mode == FileAccessModeInternal::Read ? node->read_seen : node->write_seen;
    if (!node->reported) {
        node->reported = true;
        seen = true;
        return Entry::NewDirectory;
    }
    if (seen) return Entry::Seen;
    seen = true;
    return Entry::NewMode;
}

std::optional<std::size_t> DiscoveredDirectoryTrie::child_count(std::span<const std::string_view> path) const {
    const Node* node = &root_;
    for (std::string_view component : path) {
        auto it = lower_bound_by_name(node->children, component);
        if (it == node->children.end() || it->name != component) return std::nullopt;
        node = &*it;
    }
    return node->children.size();
}

}  // namespace zanthagent::features::file_access
