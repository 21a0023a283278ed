/*
 * Names diagnostics packages, sets up the shared diagnostics state and turns a newer request time
 * into one queued build request. The last handled time is the only state changed here, and a mutex
 * makes its comparison and update one step. Building happens elsewhere, from the directories and
 * configuration text captured at construction.
 */
#include "features/diagnostics/diagnostics.h"

#include <ctime>

#include "config/model/internal/agent_config_json.h"

namespace zanthagent::features::diagnostics {

using agent::logging::Level;

std::string archive_name(UtcTime requested, std::string_view agent_uuid, unsigned number) {
    const std::time_t t = requested.seconds.time_since_epoch().count();
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    std::string name = "zanth_diagnostics_";
    name += stamp;
    name += '_';
    name += agent_uuid;
    if (number > 0) {
        name += '_';
        name += std::to_string(number);
    }
    name += ".tar.gz";
    return name;
}

std::shared_ptr<Diagnostics> Diagnostics::new_(std::chrono::system_clock::time_point now,
                                               const config::model::internal::AgentConfig& config,
                                               std::optional<DiagnosticsSender> sender,
                                               config::model::internal::Uuid agent_uuid,
                                               agent::logging::Logger logger) {
    auto diagnostics = std::shared_ptr<Diagnostics>(new Diagnostics());
    // Starting from `now` means a request dated at or before construction is not handled.
    diagnostics->last_requested_ = now;
    // The configuration's log form: every application's keys and the proxy password redacted.
    diagnostics->config_json_ = config::model::internal::log_text(config);
    diagnostics->log_dir_ = config.log_config.dir;
    diagnostics->cache_dir_ = config.cache_dir;
    diagnostics->sender_ = std::move(sender);
    diagnostics->agent_uuid_ = agent_uuid;
    // With the silent fallback, the other methods can log without a null test.
    diagnostics->logger_ = logger ? std::move(logger) : agent::logging::noop_logger();
    return diagnostics;
}

bool Diagnostics::update_last_requested(UtcTime requested) const {
    logger_->log(Level::Debug, kTarget, "Updating timestamp for last requested diagnostics package");
    {
        // The lock covers only the compare and store, so logging and queueing run outside it. Of
        // two callers with the same time, the second finds it already stored and gets false.
        std::lock_guard lock(last_requested_mutex_);
        if (!(last_requested_ < requested)) return false;
        last_requested_ = requested;
    }
    logger_->log(Level::Info, kTarget, "New diagnostics package request received, generating package");
    if (!sender_) return true;
    // Never waits: a full queue drops the request with its message.
    switch (sender_->try_send(DiagnosticsPackage{{}, requested, 0})) {
        case agent::channel::SendStatus::Ok:
            break;
        case agent::channel::SendStatus::Full:
            logger_->log(Level::Error, kTarget, "Failed to queue diagnostics package for upload: queue full");
            break;
        case agent::channel::SendStatus::Closed:
            logger_->log(Level::Error, kTarget, "Failed to queue diagnostics package for upload: queue closed");
            break;
    }
    // True even when the send failed: the time stays recorded, so repeating that same request
    // queues nothing.
    return true;
}

}  // namespace zanthagent::features::diagnostics
