#include "exports/internal/builder_from_request.h"

#include "json/read.h"

namespace zanthagent::exports::internal {

Result<config::builder::AgentConfigBuilder, config::error::AgentConfigError> builder_from_request(
    const CreateAgentReq& request) {
    config::builder::AgentConfigBuilder builder;
    auto dir = [](const std::optional<std::string>& text) -> std::optional<std::filesystem::path> {
        if (!text) return std::nullopt;
        return std::filesystem::path(*text);
    };
    builder.default_cache_dir = dir(request.default_cache_dir);
    builder.default_config_file_dir = dir(request.default_config_file_dir);
    builder.default_log_dir = dir(request.default_log_dir);
    builder.default_preload_policy_file_dir = dir(request.default_preload_policy_file_dir);
    if (request.overrides) {
        auto layer = json::from_value<config::model::api::v2::ConfigApiV2Overrides>(*request.overrides);
        if (!layer) return Err{config::error::AgentConfigError::from_json(layer.error())};
        builder.overrides = std::move(layer).value();
    }
    return builder;
}

}  // namespace zanthagent::exports::internal
