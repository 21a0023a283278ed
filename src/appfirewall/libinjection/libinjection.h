// The SQL-injection and cross-site-scripting tests of libinjection, as the pattern matcher uses them
// under the built-in ids "zq-sqli-li" and "zq-xss-li".
#pragma once

#include <string_view>

#include "agent/logging/logger_delegate.h"

namespace zanthagent::appfirewall::libinjection {

// True when libinjection reports SQL injection in the value. Values made only of the characters of
// SAFE_PATTERN are never reported.
bool matches_libinjection_sqli(std::string_view value);

// True when libinjection reports cross-site scripting in the value; a result other than 0 or 1 is
// logged at Error and counts as no attack. Values made only of SAFE_PATTERN characters are safe.
bool matches_libinjection_xss(std::string_view value, const agent::logging::Logger& logger);

// The bare tests, without the safe-character shortcut: libinjection's own result for the value
// (1 for an attack), always run on a NUL-terminated copy.
int sqli_result(std::string_view value);
int xss_result(std::string_view value);

}  // namespace zanthagent::appfirewall::libinjection
