// The logging settings taken from the resolved configuration: once from the logging subset before
// logging starts, and again from the whole resolved document when the configuration is built.
#pragma once

#include <string>

#include "config/model/api/v2/resolved.h"
#include "config/model/internal/log_config.h"
#include "util/result.h"

namespace zanthagent::config::model::internal {

// Fails when logging to a file is on and no directory is set.
Result<LogConfig, std::string> log_config_try_from(api::v2::LogConfigApiV2 config);
Result<LogConfig, std::string> log_config_try_from(const api::v2::ConfigApiV2& config);

}  // namespace zanthagent::config::model::internal
