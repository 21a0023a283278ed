/*
 * Produces the text and JSON value forms of a configuration. Only the log text hides secrets; the
 * value form and the field written from it keep them.
 */
#include "config/model/internal/agent_config_json.h"

#include "json/read.h"

namespace zanthagent::config::model::internal {

namespace {

constexpr std::string_view kRedacted = "<REDACTED>";

// An absent password key stays absent, so the log still shows whether one was configured.
void redact(Application& app) {
    app.api_key = kRedacted;
    app.hmac_key = kRedacted;
    if (app.password_hmac_key) app.password_hmac_key = std::string(kRedacted);
}

}  // namespace

std::string log_text(const AgentConfig& config) {
    // Redaction works on a copy, as the caller's configuration must keep its real keys.
    AgentConfig copy = config;
    redact(copy.applications.first);
    for (auto& app : copy.applications.rest) redact(app);
    if (copy.proxy_config.proxy_password) copy.proxy_config.proxy_password = std::string(kRedacted);
    try {
        return json::to_string_indented(copy);
    } catch (...) {
        return "Failed to serialize config";
    }
}

nlohmann::json to_json_value(const AgentConfig& config) { return json::to_value(config); }

void write_agent_config_field(nlohmann::json& object, std::string_view name, const AgentConfig* config) {
    // Replaces a value already stored under `name`.
    object[std::string(name)] = config ? to_json_value(*config) : nlohmann::json(nullptr);
}

std::string applications_text(const Applications& applications) {
    if (applications.rest.empty()) return "application " + applications.first.app_id;
    std::string out = "applications " + applications.first.app_id;
    for (const auto& app : applications.rest) {
        out += ", ";
        out += app.app_id;
    }
    return out;
}

}  // namespace zanthagent::config::model::internal
