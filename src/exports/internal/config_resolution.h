// Resolution of the configuration a create-agent request asks for: the one step that turns a
// request into a configuration and a logger, shared by create_agent and test_agent.
#pragma once

#include <string_view>
#include <variant>

#include "agent/logging/logger_delegate.h"
#include "agent/config_text.h"
#include "config/error.h"
#include "exports/models/create_agent.h"

namespace zanthagent::exports::internal {

// The agent is disabled and no configuration was made.
struct ConfigDisabled {};

// The resolved configuration, with the logger set up for it.
struct ResolvedConfig {
    agent::AgentConfig config;
    agent::logging::Logger logger;
};

using ConfigResolution = std::variant<config::error::AgentConfigError, ConfigDisabled, ResolvedConfig>;

// Resolves the configuration from the built-in defaults, the configuration file, the environment
// and the request's default directories and overrides, and starts logging. `request_text` holds the
// bytes the request was read from: the library needs only the record, a test build of it steers
// its own resolution by the text.
ConfigResolution resolve_config(const CreateAgentReq& request, std::string_view request_text);

}  // namespace zanthagent::exports::internal
