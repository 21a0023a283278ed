/*
 * Turns the resolved log settings into a logger handle. init_loggers passes one FacilityConfig by
 * value through two steps, main first and payload second, each filling in that kind's appender,
 * threshold and tag; the result then moves into a MainLogger. From there a record passes a level
 * check, is formatted on the caller's thread and goes to its appender, which does its own locking.
 */
#include "agent/logging/main_logger.h"

#include <system_error>

#include "agent/logging/line_format.h"

namespace zanthagent::agent::logging {

namespace fs = std::filesystem;
using config::model::internal::LogDestination;

std::string_view to_string(LoggerKind kind) { return kind == LoggerKind::Main ? "Main" : "Payload"; }

std::string LogInitError::to_string() const {
    switch (kind) {
        case Kind::Appender:
            // The qualifier is needed: inside this member, a plain to_string would find the member
            // itself and not the free function.
            return "Failed to create file appender for " + std::string(logging::to_string(appender_of)) + ": " + message;
        case Kind::Directory: return "Failed to create the configured log directory: " + message;
        case Kind::Validation: return "The logging configuration failed validation: " + message;
        case Kind::NoDirectory: return "No configured log directory: " + message;
    }
    return message;
}

namespace {
// Only the standard output path uses these tags, since both logs share that stream and the tag
// tells their lines apart.
std::string_view tag_of(LoggerKind kind) { return kind == LoggerKind::Main ? "zanth_agent" : "zanth_agent_payloads"; }

void place(FacilityConfig& config, LoggerKind kind, std::unique_ptr<Appender> appender, Level level, std::string tag) {
    if (kind == LoggerKind::Main) {
        config.main = std::move(appender);
        config.main_level = level;
        config.main_tag = std::move(tag);
    } else {
        config.payload = std::move(appender);
        config.payload_level = level;
        config.payload_tag = std::move(tag);
    }
}
}  // namespace

FacilityConfig add_stdout_logger(FacilityConfig config, LoggerKind kind, Level level) {
    place(config, kind, std::make_unique<StdoutAppender>(), level, std::string(tag_of(kind)));
    return config;
}

// The config is owned by this call, so on failure everything already placed in it is destroyed,
// including an open main appender.
Result<FacilityConfig, std::string> add_file_logger(FacilityConfig config, const fs::path& dir,
                                                    std::string_view file_name, LoggerKind kind, Level level,
                                                    std::uint16_t max_file_size_mb) {
    // The size is widened before multiplying because 4096 MB is already 2^32 bytes and would wrap
    // to 0 in 32 bits. A limit of 0 makes a regular file roll after each record.
    auto appender = RollingFileAppender::open(dir / fs::path(file_name),
                                              static_cast<std::uint64_t>(max_file_size_mb) * 1'048'576u);
    if (!appender) return Err{std::move(appender).error()};
    place(config, kind, std::move(*appender), level, {});
    return config;
}

void MainLogger::log(Level level, std::string_view target, std::string_view message) const {
    // Levels grow with verbosity: at Info (3), a Debug record (4) returns here, before any text is
    // built.
    if (level > config_.main_level || !config_.main) return;
    config_.main->write(format_line(config_.main_tag, config_.version, level, target, message));
}

void MainLogger::log_payload(std::string_view target, std::string_view message) const {
    if (Level::Info > config_.payload_level || !config_.payload) return;
    config_.payload->write(format_line(config_.payload_tag, config_.version, Level::Info, target, message));
}

std::string MainLogger::debug() const {
    return "MainLogger { log_level: " + std::string(level_name(config_.main_level)) + " }";
}

Result<Logger, LogInitError> init_loggers(std::string_view version, const config::model::internal::LogConfig& config) {
    // Checked first, so disabled logging creates no directory or file.
    if (!config.enabled) return Logger(std::make_shared<NoOpLogger>());
    FacilityConfig facility;
    facility.version = std::string(version);
    if (config.destination == LogDestination::StdOut) {
        facility = add_stdout_logger(std::move(facility), LoggerKind::Main, config.level);
        facility = add_stdout_logger(std::move(facility), LoggerKind::Payload, Level::Info);
    } else {
        // File logging has no default directory; without one, startup stops before touching the
        // disk.
        if (!config.dir) return Err{LogInitError{"Could not create file loggers", LogInitError::Kind::NoDirectory}};
        std::error_code ec;
        fs::create_directories(*config.dir, ec);
        if (ec) return Err{LogInitError{ec.message(), LogInitError::Kind::Directory}};
        auto with_main = add_file_logger(std::move(facility), *config.dir, config.filename, LoggerKind::Main,
                                         config.level, config.max_file_size_mb);
        if (!with_main) {
            return Err{LogInitError{std::move(with_main).error(), LogInitError::Kind::Appender, LoggerKind::Main}};
        }
        // The payload file gets the same size limit as the main log, but each appender counts its
        // own bytes and rolls by itself.
        auto with_payload = add_file_logger(std::move(*with_main), *config.dir, kPayloadFileName, LoggerKind::Payload,
                                            Level::Info, config.max_file_size_mb);
        if (!with_payload) {
            return Err{LogInitError{std::move(with_payload).error(), LogInitError::Kind::Appender, LoggerKind::Payload}};
        }
        facility = std::move(*with_payload);
    }
    return Logger(std::make_shared<MainLogger>(std::move(facility)));
}

}  // namespace zanthagent::agent::logging
