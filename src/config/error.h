// The error of the whole configuration process.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "json/error.h"

namespace zanthagent::config::error {

struct AgentConfigError {
    std::string message;
    // Whether the agent still counts as enabled although its configuration failed.
    bool enabled = true;
    // Warnings gathered before the error was made.
    std::vector<std::string> warnings;

    static AgentConfigError from_json(const json::Error& e) { return {e.to_string(), true, {}}; }
    static AgentConfigError from_io(const std::error_code& ec) { return {ec.message(), true, {}}; }

    // The message, then "\n\tWarning: " and each warning.
    std::string to_string() const;
    // AgentConfigError { message: "...", enabled: true, warnings: ["..."] }
    std::string debug() const;
};

}  // namespace zanthagent::config::error
