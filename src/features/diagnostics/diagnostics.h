// The diagnostics package the service can ask one agent for: the agent's log directory, its
// policy cache directory and its configuration (secrets redacted) in one .tar.gz file, built and
// uploaded to the input service by a background task.
//
// A policy update only records the request and queues it; the upload task has the package built
// on its loop's file pool when it takes the request from the queue, so neither a host call nor the
// background loop ever waits for a build.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "agent/channel/bounded_channel.h"
#include "agent/logging/logger_delegate.h"
#include "config/model/internal/agent_config.h"
#include "features/slot.h"
#include "util/utc_instant.h"

namespace zanthagent::features::diagnostics {

// Request times come from the service's RFC 3339 texts: any four-digit year.
using UtcTime = util::UtcInstant;

inline constexpr std::string_view kTarget = "zanthagent::features::diagnostics";

// One queued item: a build request (no archive yet) or a built package waiting for upload.
struct DiagnosticsPackage {
    std::filesystem::path archive;  // empty: still to be built
    UtcTime requested;
    unsigned attempts = 0;  // failed uploads so far
};

using DiagnosticsSender = agent::channel::Sender<DiagnosticsPackage>;
using DiagnosticsReceiver = agent::channel::Receiver<DiagnosticsPackage>;

// "zanth_diagnostics_" + the time as %Y%m%dT%H%M%S (UTC) + "_" + the agent uuid + ".tar.gz"; a
// `number` above 0 goes before ".tar.gz" as "_" + number.
std::string archive_name(UtcTime requested, std::string_view agent_uuid, unsigned number = 0);

class Diagnostics {
public:
    static std::shared_ptr<Diagnostics> new_(std::chrono::system_clock::time_point now,
                                             const config::model::internal::AgentConfig& config,
                                             std::optional<DiagnosticsSender> sender,
                                             config::model::internal::Uuid agent_uuid, agent::logging::Logger logger);

    const config::model::internal::Uuid& agent_uuid() const { return agent_uuid_; }
    std::shared_ptr<const std::filesystem::path> app_log_path() const { return app_log_path_.load(); }
    // Recorded only: a path the service names is never read into a package.
    void set_app_log_path(std::filesystem::path path) const {
        app_log_path_.store(make_state<std::filesystem::path>(std::move(path)));
    }

    // True when the request is newer than the last one handled; exactly one caller wins for each
    // newer time, and that caller queues one build.
    bool update_last_requested(UtcTime requested) const;

    // Builds the package for `requested` in the system's temporary directory (or `temp_dir`) and
    // answers the archive path, or nothing after logging why the build was given up.
    std::optional<std::filesystem::path> build_package(UtcTime requested,
                                                       const std::filesystem::path& temp_dir) const;
    std::optional<std::filesystem::path> build_package(UtcTime requested) const;

    const agent::logging::Logger& logger() const { return logger_; }

private:
    Diagnostics() = default;

    // Too wide for a lock-free atomic; only policy updates touch it.
    mutable std::mutex last_requested_mutex_;
    mutable UtcTime last_requested_;
    // Pretty-printed configuration with every secret replaced by "<REDACTED>".
    std::string config_json_;
    std::optional<std::filesystem::path> log_dir_;
    std::optional<std::filesystem::path> cache_dir_;
    mutable std::optional<DiagnosticsSender> sender_;
    config::model::internal::Uuid agent_uuid_;
    mutable Slot<std::filesystem::path> app_log_path_;
    agent::logging::Logger logger_;
};

}  // namespace zanthagent::features::diagnostics
