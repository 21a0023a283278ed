/*
 * Forwards each call to the configuration model's own functions, so the agent's texts and JSON
 * follow the model's wording without a second copy of it.
 */
#include "agent/config_text.h"

#include "config/model/internal/agent_config_json.h"

namespace zanthagent::agent {

std::string_view agent_type_display(AgentType type) { return config::model::internal::display(type); }

std::string applications_text(const AgentConfig& config) {
    return config::model::internal::applications_text(config.applications);
}

nlohmann::json to_json_value(const AgentConfig& config) { return config::model::internal::to_json_value(config); }

}  // namespace zanthagent::agent
