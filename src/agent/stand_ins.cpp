/*
 * Forwards the configuration's display and JSON conversions to the config module, and answers both
 * synchronous service calls with a fixed failure text, without contacting the service.
 */
#include "agent/stand_ins.h"

#include "config/model/internal/agent_config_json.h"

namespace zanthagent::agent {

namespace {
// The shared ending of both failure texts.
constexpr std::string_view kNoServiceClient = "this build of the library has no service client";
}  // namespace

std::string_view agent_type_display(AgentType type) { return config::model::internal::display(type); }

std::string applications_text(const AgentConfig& config) {
    return config::model::internal::applications_text(config.applications);
}

nlohmann::json to_json_value(const AgentConfig& config) { return config::model::internal::to_json_value(config); }

// The request is not read. A returned text means failure, so a caller sees this call fail every
// time.
std::optional<std::string> request_policies_sync(const exports::models::TestPoliciesReq&) {
    return "Failed to request policies: " + std::string(kNoServiceClient);
}

std::optional<std::string> send_events_sync(const exports::models::TestSendEventsReq&) {
    return "Failed to send events: " + std::string(kNoServiceClient);
}

}  // namespace zanthagent::agent
