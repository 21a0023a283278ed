#include "agent/stand_ins.h"

namespace zanthagent::agent {

namespace {
constexpr std::string_view kNoServiceClient = "this build of the library has no service client";
}  // namespace

std::string_view agent_type_display(AgentType type) { return config::model::internal::display(type); }

std::string applications_text(const AgentConfig& config) {
    if (config.applications.size() == 1) return "application " + config.applications.front().app_id;
    std::string out = "applications ";
    for (std::size_t i = 0; i < config.applications.size(); ++i) {
        if (i != 0) out += ", ";
        out += config.applications[i].app_id;
    }
    return out;
}

nlohmann::json to_json_value(const AgentConfig& config) { return config.document; }

std::optional<std::string> request_policies_sync(const exports::models::TestPoliciesReq&) {
    return "Failed to request policies: " + std::string(kNoServiceClient);
}

std::optional<std::string> send_events_sync(const exports::models::TestSendEventsReq&) {
    return "Failed to send events: " + std::string(kNoServiceClient);
}

}  // namespace zanthagent::agent
