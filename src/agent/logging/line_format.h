// The layout of one log line.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "agent/logging/logger_delegate.h"

namespace zanthagent::agent::logging {

// Local time in RFC 3339 form: "2020-05-14T10:23:45.123456+02:00"; the fraction only when it is not
// zero, in the shortest of 3, 6 or 9 digits that holds it exactly.
std::string format_local_time(std::chrono::system_clock::time_point t);

// Names the calling thread in log lines (the operating system keeps at most 15 characters of a
// thread name; log lines keep the whole name).
void set_current_thread_name(std::string_view name);
// The calling thread's name: the one set above, "main" for the process's main thread, else
// "unnamed".
std::string_view current_thread_name();

// One line: date, " [", tag and " " when there is a tag, version, " ", process id, " ", thread
// name, "] ", target, " ", level, " ", message, "\n".
std::string format_line(std::string_view tag, std::string_view version, Level level, std::string_view target,
                        std::string_view message);

}  // namespace zanthagent::agent::logging
