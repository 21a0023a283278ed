// Documents of the log-line and caller-event exports.
#pragma once

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/logging/logger_delegate.h"
#include "json/record.h"

namespace zanthagent::exports::internal {

// The level a host writes a line at, named without regard to ASCII case ("OFF" is not a level).
enum class LogMessageLevel { Error, Warn, Info, Debug, Trace };

struct LogMessage {
    LogMessageLevel level = LogMessageLevel::Info;
    std::string thread;  // "" when the key is absent; null is refused
    std::string message;
};

// Event documents the caller built and sanitised itself; sent unchanged.
struct SendSanitizedEventsReq {
    std::vector<nlohmann::json> events;
};

// ERROR 1 ... TRACE 5, the logger's levels.
inline agent::logging::Level to_logger_level(LogMessageLevel level) {
    return static_cast<agent::logging::Level>(static_cast<int>(level) + 1);
}

}  // namespace zanthagent::exports::internal

namespace zanthagent::json {
template <>
struct Enum<exports::internal::LogMessageLevel> {
    using L = exports::internal::LogMessageLevel;
    static constexpr bool ascii_case_insensitive = true;
    static constexpr std::array variants = {Variant<L>{"ERROR", L::Error}, Variant<L>{"WARN", L::Warn},
                                            Variant<L>{"INFO", L::Info}, Variant<L>{"DEBUG", L::Debug},
                                            Variant<L>{"TRACE", L::Trace}};
};

template <>
struct Record<exports::internal::LogMessage> {
    using L = exports::internal::LogMessage;
    static constexpr std::string_view name = "LogMessage";
    static constexpr auto fields = std::make_tuple(required("level", &L::level), defaulted("thread", &L::thread),
                                                   required("message", &L::message));
};

template <>
struct Record<exports::internal::SendSanitizedEventsReq> {
    using S = exports::internal::SendSanitizedEventsReq;
    static constexpr std::string_view name = "SendSanitizedEventsReq";
    static constexpr auto fields = std::make_tuple(required("events", &S::events));
};
}  // namespace zanthagent::json
