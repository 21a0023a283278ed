// Where an absolute path's names begin, from its components.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "util/path.h"

namespace zanthagent::features::file_access {

// The number of leading components that anchor an absolute path: the root, and on Windows the
// prefix before it; 0 when the components are not those of an absolute path.
inline std::size_t anchor_count(const std::vector<std::string_view>& components, util::path::PathStyle style) {
    if (style == util::path::PathStyle::Posix) return !components.empty() && components[0] == "/" ? 1 : 0;
    // A root can only follow a prefix, so a root in second place means both.
    return components.size() >= 2 && components[1] == "\\" ? 2 : 0;
}

}  // namespace zanthagent::features::file_access
