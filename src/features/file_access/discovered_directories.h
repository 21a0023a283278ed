// The directories path discovery has reported, as a tree over path components, each reported
// directory with the modes (read, write) it was reported for.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "features/file_access/component_tree.h"
#include "features/file_access/types.h"

namespace zanthagent::features::file_access {

class DiscoveredDirectoryTrie {
public:
    enum class Entry {
        Seen,          // the directory was already reported for this mode
        NewMode,       // reported before, but for the other mode
        NewDirectory,  // never reported
    };

    // Marks the directory as reported for the mode, creating the nodes it lacks.
    Entry enter(std::span<const std::string_view> directory, FileAccessModeInternal mode);

    // The number of child nodes of the path's node; none when it has no node.
    std::optional<std::size_t> child_count(std::span<const std::string_view> path) const;

private:
    struct Reported {
        bool reported = false;
        bool read_seen = false;
        bool write_seen = false;
    };

    ComponentTree<Reported> tree_;
};

}  // namespace zanthagent::features::file_access
