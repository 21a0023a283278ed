// Reading an RFC 3339 date and time with offset ("2026-12-14T09:30:00.5+01:00"), as policies carry
// time stamps.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"
#include "util/utc_instant.h"

namespace zanthagent::features {

// The instant in UTC, or why the text is not an RFC 3339 date and time: "premature end of input",
// "input contains invalid characters", "input is out of range" or "trailing input". Every year
// from 0000 to 9999 is read without overflow, whatever the offset.
Result<util::UtcInstant, std::string> parse_rfc3339(std::string_view text);

}  // namespace zanthagent::features
