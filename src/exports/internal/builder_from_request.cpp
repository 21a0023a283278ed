/*
 * Carries a create-agent request's four default directories and its overrides over into a fresh
 * configuration builder, without looking at the disk.
 */
#include "exports/internal/builder_from_request.h"

namespace zanthagent::exports::internal {

config::builder::AgentConfigBuilder builder_from_request(const CreateAgentReq& request) {
    config::builder::AgentConfigBuilder builder;
    // An absent directory stays absent, while an empty string becomes a present but empty path, so
    // the two remain distinguishable in the builder.
    auto dir = [](const std::optional<std::string>& text) -> std::optional<std::filesystem::path> {
        if (!text) return std::nullopt;
        return std::filesystem::path(*text);
    };
    builder.default_cache_dir = dir(request.default_cache_dir);
    builder.default_config_file_dir = dir(request.default_config_file_dir);
    builder.default_log_dir = dir(request.default_log_dir);
    builder.default_preload_policy_file_dir = dir(request.default_preload_policy_file_dir);
    builder.overrides = request.overrides;
    return builder;
}

}  // namespace zanthagent::exports::internal
