// How the agent names its configuration in texts and events: the agent kind, the applications,
// and the configuration as a JSON value tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/model/internal/agent_config.h"
#include "exports/models/create_agent.h"
#include "json/record.h"

namespace zanthagent::agent {

using exports::internal::AgentType;

// The resolved configuration an agent is made from.
using config::model::internal::AgentConfig;

// The kind of language agent as the agent reports it: "JVMAgent", ".NetAgent", ...
std::string_view agent_type_display(AgentType type);
// "application " and the only application's id, or "applications " and all ids joined by ", ".
std::string applications_text(const AgentConfig& config);
// The configuration as a JSON value tree (objects in ascending key order).
nlohmann::json to_json_value(const AgentConfig& config);

}  // namespace zanthagent::agent

