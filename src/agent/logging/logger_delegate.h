// The logger handle every component logs through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zanthagent::agent::logging {

enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// Safe to call from any thread. Callers ask `enabled` before building a Debug or Trace message.
class LoggerDelegate {
public:
    virtual ~LoggerDelegate() = default;
    // Whether a main-log record of this level would be written.
    virtual bool enabled(Level level) const = 0;
    // One record in the main log; `target` is the caller's module path.
    virtual void log(Level level, std::string_view target, std::string_view message) const = 0;
    // One record in the payload log, always at Info.
    virtual void log_payload(std::string_view target, std::string_view message) const = 0;
    // Short diagnostic text of the implementation.
    virtual std::string debug() const = 0;
};

using Logger = std::shared_ptr<const LoggerDelegate>;

// Writes nothing; used where an agent is disabled or before logging is set up.
class NoOpLogger final : public LoggerDelegate {
public:
    bool enabled(Level) const override { return false; }
    void log(Level, std::string_view, std::string_view) const override {}
    void log_payload(std::string_view, std::string_view) const override {}
    std::string debug() const override { return "NoOpLogger"; }
};

Logger noop_logger();

}  // namespace zanthagent::agent::logging
