// The logging settings logging is started from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/logging/logger_delegate.h"
#include "config/model/internal/log_destination.h"

namespace zanthagent::config::model::internal {

// The defaults describe an enabled file log at Info level. Only `dir` starts out unset, so code
// that reads it must handle its absence.
struct LogConfig {
    LogDestination destination = LogDestination::File;
    bool enabled = true;
    std::string filename = "zanth.log";
    std::uint16_t max_file_size_mb = 1;
    agent::logging::Level level = agent::logging::Level::Info;
    std::optional<std::filesystem::path> dir;
};

}  // namespace zanthagent::config::model::internal
