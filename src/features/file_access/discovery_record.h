// What file opens hand to path discovery: the path, its directory class and the checked mode,
// through a bounded queue from the host threads to the background thread.
#pragma once

#include <cstddef>

#include "agent/channel/bounded_channel.h"
#include "features/file_access/types.h"
#include "util/path.h"

namespace zanthagent::features::file_access {

// Room of the path-discovery queue; offers beyond it are dropped.
inline constexpr std::size_t kPathDiscoveryCapacity = 10000;

struct PathDiscoveryRecord {
    util::path::OSComparablePathBuf path;
    DirectoryClassification dir_classification = DirectoryClassification::Unknown;
    FileAccessModeInternal mode = FileAccessModeInternal::Read;
};

using PathDiscoverySender = agent::channel::Sender<PathDiscoveryRecord>;
using PathDiscoveryReceiver = agent::channel::Receiver<PathDiscoveryRecord>;

// Log target of the file-access feature.
inline constexpr std::string_view kLogTarget = "zanthagent::features::file_access";

}  // namespace zanthagent::features::file_access
