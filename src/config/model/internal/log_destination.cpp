/*
 * Converts between a log destination and its name through one shared name table, so "file" and
 * "File" both parse to File.
 */
#include "config/model/internal/log_destination.h"

namespace zanthagent::config::model::internal {

std::string_view display_name(LogDestination destination) {
    return json::EnumKind<LogDestination>::name_of(destination);
}

Result<LogDestination, std::string> read_env_log_destination(std::string_view text) {
    using Kind = json::EnumKind<LogDestination>;
    if (auto d = Kind::from_name(text)) return *d;
    return Err{Kind::unknown_message(text)};
}

}  // namespace zanthagent::config::model::internal
