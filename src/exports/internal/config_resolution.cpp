/*
 * Runs the configuration builder for a create-agent request and translates its outcome into a
 * ConfigResolution: an error, a disabled agent, or a configuration with its logger.
 */
#include "exports/internal/config_resolution.h"

#include "config/builder/agent_config_builder.h"
#include "exports/internal/builder_from_request.h"

namespace zanthagent::exports::internal {

ConfigResolution resolve_config(const CreateAgentReq& request, std::string_view /*request_text*/) {
    auto outcome = builder_from_request(request).build(request.agent_type, request.agent_version);
    if (auto* error = std::get_if<config::error::AgentConfigError>(&outcome)) return std::move(*error);
    if (std::holds_alternative<config::builder::NoConfig>(outcome)) return ConfigDisabled{};
    // std::get throws on a different alternative, so the two cases above have to return first.
    auto& built = std::get<config::builder::BuiltConfig>(outcome);
    return ResolvedConfig{std::move(built.config), std::move(built.logger)};
}

}  // namespace zanthagent::exports::internal
