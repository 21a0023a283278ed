// Reading an RFC 3339 date and time with offset ("2026-12-14T09:30:00.5+01:00"), as policies carry
// time stamps.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zanthagent::features {

// The instant in UTC, or why the text is not an RFC 3339 date and time: "premature end of input",
// "input contains invalid characters", "input is out of range" or "trailing input".
Result<std::chrono::system_clock::time_point, std::string> parse_rfc3339(std::string_view text);

}  // namespace zanthagent::features
