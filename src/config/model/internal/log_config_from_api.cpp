/*
 * Builds the internal LogConfig from either of two API shapes, the logging subset or the whole
 * resolved document. Both overloads pass their fields to one routine that checks and copies them.
 * They differ in the error text, 'File' for the subset and 'file' for the whole document, so the
 * message shows which conversion failed.
 */
#include "config/model/internal/log_config_from_api.h"

#include <utility>

namespace zanthagent::config::model::internal {

namespace {

Result<LogConfig, std::string> convert(LogDestination destination, bool enabled, std::string filename,
                                       std::uint16_t max_file_size_mb, agent::logging::Level level,
                                       const std::optional<std::string>& dir, std::string_view missing_dir) {
    // A directory is required only when logging is on and goes to a file; with StdOut, or with
    // logging off, dir may stay unset.
    if (enabled && !dir && destination == LogDestination::File) return Err{std::string(missing_dir)};
    LogConfig out;
    out.destination = destination;
    out.enabled = enabled;
    out.filename = std::move(filename);
    out.max_file_size_mb = max_file_size_mb;
    out.level = level;
    if (dir) out.dir = std::filesystem::path(*dir);
    return out;
}

}  // namespace

Result<LogConfig, std::string> log_config_try_from(api::v2::LogConfigApiV2 config) {
    return convert(config.log_destination, config.log_enabled, std::move(config.log_filename),
                   config.log_file_max_size_mb, config.log_level, config.log_dir,
                   "Log destination is 'File' but no log directory is configured");
}

Result<LogConfig, std::string> log_config_try_from(const api::v2::ConfigApiV2& config) {
    return convert(config.log_destination, config.log_enabled, config.log_filename, config.log_file_max_size_mb,
                   config.log_level, config.log_dir, "Log destination is 'file' but no log directory is configured");
}

}  // namespace zanthagent::config::model::internal
