// The bounded queues that carry work from host threads (and from the feature set) to the agent's
// background thread. Every offer is non-blocking: a full queue refuses the element, a queue whose
// receiving end is gone reports itself closed. The capacities bound what a stalled background
// thread can make an agent hold.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "agent/channel/bounded_channel.h"
#include "agent/eventsender/event_sender.h"
#include "agent/inspection_record.h"
#include "features/file_access/types.h"
#include "util/path.h"

namespace zanthagent::agent {

// One absolute file path the file-access inspector saw, for path discovery.
struct PathDiscoveryRecord {
    util::path::OSComparablePathBuf path;
    features::file_access::DirectoryClassification dir_classification =
        features::file_access::DirectoryClassification::Unknown;
    features::file_access::FileAccessModeInternal mode = features::file_access::FileAccessModeInternal::Read;
};

// One diagnostics package waiting for upload: the archive and the time of the request it answers.
struct DiagnosticsPackage {
    std::filesystem::path archive;
    std::chrono::system_clock::time_point requested;
};

inline constexpr std::size_t kEventQueueCapacity = eventsender::kEventQueueCapacity;  // 1000
inline constexpr std::size_t kDiscoveredPathQueueCapacity = 10000;
inline constexpr std::size_t kDiagnosticsQueueCapacity = 10;
inline constexpr std::size_t kInspectionQueueCapacity = 1000;
inline constexpr std::size_t kSanitizedEventQueueCapacity = 1000;

using eventsender::EventQueueReceiver;
using eventsender::EventQueueSender;
using DiscoveredPathSender = channel::Sender<PathDiscoveryRecord>;
using DiscoveredPathReceiver = channel::Receiver<PathDiscoveryRecord>;
using DiagnosticsSender = channel::Sender<DiagnosticsPackage>;
using DiagnosticsReceiver = channel::Receiver<DiagnosticsPackage>;
using InspectionSender = channel::Sender<InspectionRecord>;
using InspectionReceiver = channel::Receiver<InspectionRecord>;
// Caller-built event documents, already sanitised by the caller and posted as they are.
using SanitizedEventSender = channel::Sender<nlohmann::json>;
using SanitizedEventReceiver = channel::Receiver<nlohmann::json>;

}  // namespace zanthagent::agent
