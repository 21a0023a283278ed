// Stand-ins for types whose own modules are not part of the library yet. The agent and the export
// bodies reach them only through these names, so each is replaced here, once, by the type named
// in its comment.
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
#include "exports/models/self_test.h"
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

// One synchronous policies request (to be agent::policyloader::request_policies_sync): no error
// when policies came back.
std::optional<std::string> request_policies_sync(const exports::models::TestPoliciesReq& request);
// One synchronous batch post (to be agent::eventsender::send_events_sync): no error when the
// service took it.
std::optional<std::string> send_events_sync(const exports::models::TestSendEventsReq& request);

}  // namespace zanthagent::agent

