// Boolean properties given as text (environment variables and their documents).
#pragma once

#include <optional>
#include <string_view>

#include "config/error.h"
#include "util/result.h"

namespace zanthagent::config::builder {

// "true"/"false" exactly, or "0"/"1" after trimming white space. `name` only serves the message.
Result<std::optional<bool>, error::AgentConfigError> parse_bool(std::string_view name,
                                                                 std::optional<std::string_view> value);

}  // namespace zanthagent::config::builder
