// Values made only of these characters cannot hold an injection: the injection checks answer
// "safe" for them without running the detectors.
#pragma once

#include "regex/lazy_regex.h"

namespace zanthagent::appfirewall::libinjection {

inline constexpr std::string_view kSafePatternText = R"([0-9a-zA-Z\/+\-_=()]+)";

inline constinit const regex::LazyRegex SAFE_PATTERN{kSafePatternText};

}  // namespace zanthagent::appfirewall::libinjection
