// The logging settings logging is started from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/logging/logger_delegate.h"
#include "json/record.h"

namespace zanthagent::config::model::internal {

enum class LogDestination : std::uint8_t { File = 0, StdOut = 1 };

// "File" or "StdOut".
inline std::string_view to_string(LogDestination d) { return d == LogDestination::File ? "File" : "StdOut"; }

struct LogConfig {
    LogDestination destination = LogDestination::File;
    bool enabled = true;
    std::string filename = "zanth.log";
    std::uint16_t max_file_size_mb = 1;
    agent::logging::Level level = agent::logging::Level::Info;
    std::optional<std::filesystem::path> dir;
};

}  // namespace zanthagent::config::model::internal

template <>
struct zanthagent::json::Enum<zanthagent::config::model::internal::LogDestination> {
    using D = zanthagent::config::model::internal::LogDestination;
    static constexpr std::array variants = {Variant<D>{"File", D::File}, Variant<D>{"StdOut", D::StdOut}};
    static constexpr std::array aliases = {Variant<D>{"file", D::File}, Variant<D>{"stdout", D::StdOut}};
};
