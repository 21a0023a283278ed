/*
 * Builds two texts from the same error: to_string adds the warnings as they are, each on a new
 * tabbed line, while debug passes message and warnings through append_debug_quoted and also shows
 * the enabled flag.
 */
#include "config/error.h"

namespace zanthagent::config::error {

std::string AgentConfigError::to_string() const {
    std::string out = message;
    for (const auto& w : warnings) {
        out += "\n\tWarning: ";
        out += w;
    }
    return out;
}

std::string AgentConfigError::debug() const {
    std::string out = "AgentConfigError { message: ";
    json::append_debug_quoted(out, message);
    out += ", enabled: ";
    out += enabled ? "true" : "false";
    out += ", warnings: [";
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        if (i) out += ", ";
        json::append_debug_quoted(out, warnings[i]);
    }
    out += "] }";
    return out;
}

}  // namespace zanthagent::config::error
