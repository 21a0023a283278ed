/*
 * Turns levels into their printed names and hands out one shared logger that discards every
 * record.
 */
#include "agent/logging/logger_delegate.h"

namespace zanthagent::agent::logging {

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    // Reached only by a value outside the enumerators, such as 0.
    return "TRACE";
}

Logger noop_logger() {
    static const Logger instance = std::make_shared<NoOpLogger>();
    return instance;
}

}  // namespace zanthagent::agent::logging
