// Where the main log goes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/record.h"
#include "util/result.h"

namespace zanthagent::config::model::internal {

enum class LogDestination : std::uint8_t { File = 0, StdOut = 1 };

// "File" or "StdOut".
std::string_view display_name(LogDestination destination);

// The value of ZANTH_AGENT_LOG_DESTINATION: "file", "File", "stdout" or "StdOut", exactly; any
// other text fails with the reader's unknown-variant message.
Result<LogDestination, std::string> read_env_log_destination(std::string_view text);

}  // namespace zanthagent::config::model::internal

namespace zanthagent::json {

// Written "File" or "StdOut"; the lower-case names are read as well.
template <>
struct Enum<config::model::internal::LogDestination> {
    using D = config::model::internal::LogDestination;
    static constexpr std::array variants = {Variant<D>{"File", D::File}, Variant<D>{"StdOut", D::StdOut}};
    static constexpr std::array aliases = {Variant<D>{"file", D::File}, Variant<D>{"stdout", D::StdOut}};
};

}  // namespace zanthagent::json
