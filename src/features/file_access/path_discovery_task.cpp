#include "features/file_access/path_discovery_task.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "events/file_access.h"
#include "features/file_access/path_anchor.h"

namespace zanthagent::features::file_access {

using agent::logging::Level;

namespace {

struct DirectoryAndName {
    std::string directory;
    std::string file_name;
};

// The directory and the file name of an absolute path, in the letter case it was given.
std::optional<DirectoryAndName> split(const util::path::OSComparablePathBuf& path) {
    const std::string& text = path.original();
    const auto components = util::path::components(text, path.style());
    const std::size_t anchor = anchor_count(components, path.style());
    if (anchor == 0 || components.size() <= anchor) return std::nullopt;
    // Names are views into the text; the separator before the last one goes unless only the
    // anchor is left ("/" or "C:\").
    const std::string_view name = components.back();
    std::size_t end = static_cast<std::size_t>(name.data() - text.data());
    if (components.size() > anchor + 1) --end;
    return DirectoryAndName{text.substr(0, end), std::string(name)};
}

}  // namespace

FilePathDiscoveryTask::FilePathDiscoveryTask(agent::eventsender::RefactoredEventSender events,
                                             PathDiscoveryReceiver receiver, agent::logging::Logger logger)
    : events_(std::move(events)), receiver_(std::move(receiver)), logger_(std::move(logger)) {}

asio::awaitable<agent::async::TaskResult> FilePathDiscoveryTask::run(
    std::unique_ptr<agent::async::TaskContext> context) {
    drain();
    co_return co_await context->timeout(kDiscoveryPause);
}

std::size_t FilePathDiscoveryTask::drain() {
    std::size_t taken = 0;
    PathDiscoveryRecord record;
    while (taken < kDiscoveryRecordsPerPass) {
        switch (receiver_.try_recv(record)) {
            case agent::channel::RecvStatus::Empty: return taken;
            case agent::channel::RecvStatus::Closed:
                // Nothing more can arrive; said once for the life of the task, not on every pass.
                if (!disconnect_logged_) {
                    disconnect_logged_ = true;
                    logger_->log(Level::Error, kLogTarget, "Error in path discovery receiver. Disconnected");
                }
                return taken;
            case agent::channel::RecvStatus::Item:
                ++taken;
                handle(record);
                break;
        }
    }
    return taken;
}

void FilePathDiscoveryTask::handle(const PathDiscoveryRecord& record) {
    if (tracked_ > kMaxTrackedDirectories) return;
    // Keyed by the comparison form, so that on Windows directories differing in case are one.
    const auto components = record.path.components();
    const std::size_t anchor = anchor_count(components, record.path.style());
    // The directory and its parent must both lie below the anchor: a file right under the root
    // has no grandparent directory.
    if (anchor == 0 || components.size() < anchor + 2) return;
    const std::span<const std::string_view> all(components);
    const auto directory = all.first(all.size() - 1);
    const auto grandparent = all.first(all.size() - 2);
    if (auto children = seen_.child_count(grandparent); children && *children > kMaxTrackedSubdirectories) return;
    switch (seen_.enter(directory, record.mode)) {
        case DiscoveredDirectoryTrie::Entry::Seen: return;
        case DiscoveredDirectoryTrie::Entry::NewDirectory: ++tracked_; break;
        case DiscoveredDirectoryTrie::Entry::NewMode: break;
    }
    auto parts = split(record.path);
    if (!parts) return;
    events_.send(std::make_unique<events::file_access::LFIPathDiscoveryEvent>(
        record.mode, std::filesystem::path(std::move(parts->directory)),
        std::filesystem::path(std::move(parts->file_name)), record.dir_classification));
}

}  // namespace zanthagent::features::file_access
