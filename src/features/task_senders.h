// What the feature set passes on to the features that hand work to the background thread or send
// events: the event sender and the senders of the path-discovery and diagnostics channels.
#pragma once

#include <optional>

#include "features/feature_states.h"

namespace zanthagent::features {

struct TaskSenders {
    // Channel capacities the agent opens them with.
    static constexpr std::size_t kPathDiscoveryCapacity = 10000;
    static constexpr std::size_t kDiagnosticsCapacity = 10;

    std::optional<states::PathDiscoverySender> path_discovery;
    std::optional<states::DiagnosticsSender> diagnostics;
};

}  // namespace zanthagent::features
