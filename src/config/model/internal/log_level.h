// How configuration documents name the log levels: "ERROR", "WARN", "INFO", "DEBUG", "TRACE",
// read in any ASCII case ("Info", "info"), written in capitals. "OFF" is no level.
#pragma once

#include <array>

#include "agent/logging/logger_delegate.h"
#include "json/record.h"

namespace zanthagent::json {

template <>
struct Enum<agent::logging::Level> {
    using L = agent::logging::Level;
    static constexpr std::array variants = {Variant<L>{"ERROR", L::Error}, Variant<L>{"WARN", L::Warn},
                                            Variant<L>{"INFO", L::Info}, Variant<L>{"DEBUG", L::Debug},
                                            Variant<L>{"TRACE", L::Trace}};
    static constexpr bool ascii_case_insensitive = true;
};

}  // namespace zanthagent::json
