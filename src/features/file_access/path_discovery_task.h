// Path discovery on the background thread: drains the path-discovery queue and reports each
// directory the application opens files in, once for reading and once for writing, within caps
// on the work per pass, on the directories tracked and on the subdirectories tracked under one
// directory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "agent/async/task.h"
#include "agent/eventsender/event_sender.h"
#include "agent/logging/logger_delegate.h"
#include "features/file_access/discovered_directories.h"
#include "features/file_access/discovery_record.h"

namespace zanthagent::features::file_access {

// Records taken from the queue per pass at most.
inline constexpr std::size_t kDiscoveryRecordsPerPass = 200;
// Pause between passes.
inline constexpr std::chrono::nanoseconds kDiscoveryPause = std::chrono::milliseconds(100);
// Once more directories than this are tracked, every record is dropped.
inline constexpr std::uint64_t kMaxTrackedDirectories = 12000;
// A directory with more tracked subdirectories than this takes no more.
inline constexpr std::size_t kMaxTrackedSubdirectories = 200;

class FilePathDiscoveryTask final : public agent::async::ClientTask {
public:
    FilePathDiscoveryTask(agent::eventsender::RefactoredEventSender events, PathDiscoveryReceiver receiver,
                          agent::logging::Logger logger);

    // One pass: drain, then the pause (cut short when the agent stops).
    asio::awaitable<agent::async::TaskResult> run(std::unique_ptr<agent::async::TaskContext> context) override;

    // Takes up to kDiscoveryRecordsPerPass records without waiting and handles each; the number
    // taken. A queue without senders is logged the first time only.
    std::size_t drain();

    // Reports the record's directory when it is new for the record's mode and the caps allow.
    void handle(const PathDiscoveryRecord& record);

    std::uint64_t tracked() const { return tracked_; }

private:
    agent::eventsender::RefactoredEventSender events_;
    PathDiscoveryReceiver receiver_;
    DiscoveredDirectoryTrie seen_;
    std::uint64_t tracked_ = 0;
    agent::logging::Logger logger_;
    bool disconnect_logged_ = false;
};

}  // namespace zanthagent::features::file_access
