// Starting logging from the resolved log settings, and the logger handle that writes through it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "agent/logging/appender.h"
#include "agent/logging/logger_delegate.h"
#include "config/model/internal/log_config.h"
#include "util/result.h"

namespace zanthagent::agent::logging {

// The two logical loggers and their names inside the facility.
enum class LoggerKind { Main, Payload };
std::string_view to_string(LoggerKind kind);

struct LogInitError {
    enum class Kind { Appender, Directory, Validation, NoDirectory };
    std::string message;
    Kind kind = Kind::Appender;
    LoggerKind appender_of = LoggerKind::Main;  // for Kind::Appender

    std::string to_string() const;
};

// What the facility is configured with before it starts: one appender and threshold per logger.
struct FacilityConfig {
    std::string version;
    std::unique_ptr<Appender> main;
    Level main_level = Level::Info;
    std::string main_tag;
    std::unique_ptr<Appender> payload;
    Level payload_level = Level::Info;
    std::string payload_tag;
};

FacilityConfig add_stdout_logger(FacilityConfig config, LoggerKind kind, Level level);
Result<FacilityConfig, std::string> add_file_logger(FacilityConfig config, const std::filesystem::path& dir,
                                                    std::string_view file_name, LoggerKind kind, Level level,
                                                    std::uint16_t max_file_size_mb);

class MainLogger final : public LoggerDelegate {
public:
    explicit MainLogger(FacilityConfig config) : config_(std::move(config)) {}

    bool enabled(Level level) const override { return level <= config_.main_level; }
    void log(Level level, std::string_view target, std::string_view message) const override;
    void log_payload(std::string_view target, std::string_view message) const override;
    std::string debug() const override;

private:
    FacilityConfig config_;
};

// The payload log's file name, next to the main log.
inline constexpr std::string_view kPayloadFileName = "zanth_agent_payloads.log";

Result<Logger, LogInitError> init_loggers(std::string_view version, const config::model::internal::LogConfig& config);

}  // namespace zanthagent::agent::logging
