// A configuration builder filled from a create-agent request: its four default directories and its
// overrides. Shared by agent creation, the self-test and the configuration-file key generation, so
// that all three find the configuration exactly alike.
#pragma once

#include "config/builder/agent_config_builder.h"
#include "exports/models/create_agent.h"

namespace zanthagent::exports::internal {

config::builder::AgentConfigBuilder builder_from_request(const CreateAgentReq& request);

}  // namespace zanthagent::exports::internal
