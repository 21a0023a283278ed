/*
 * Remembers which directories were reported and for which access modes, so that a caller can tell
 * new findings from repeats.
 */
#include "features/file_access/discovered_directories.h"

namespace zanthagent::features::file_access {

// For an unreported directory, Read gives NewDirectory, a second Read gives Seen, and a first
// Write then gives NewMode.
DiscoveredDirectoryTrie::Entry DiscoveredDirectoryTrie::enter(std::span<const std::string_view> directory,
                                                              FileAccessModeInternal mode) {
    Reported& node = tree_[tree_.insert(directory)];
    bool& seen = mode == FileAccessModeInternal::Read ? node.read_seen : node.write_seen;
    if (!node.reported) {
        node.reported = true;
        seen = true;
        return Entry::NewDirectory;
    }
    if (seen) return Entry::Seen;
    seen = true;
    return Entry::NewMode;
}

// An unknown path gives nullopt, a known leaf 0.
std::optional<std::size_t> DiscoveredDirectoryTrie::child_count(std::span<const std::string_view> path) const {
    auto node = tree_.find(path);
    if (!node) return std::nullopt;
    return tree_.child_count(*node);
}

}  // namespace zanthagent::features::file_access
