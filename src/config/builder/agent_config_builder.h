// Resolves an agent's configuration from its five sources, lowest precedence first: the built-in
// defaults, the configuration file, the legacy and the current environment variables, and the
// caller's overrides; each gives an agent-level layer and application-level layers, merged by JSON
// merge patch. Logging starts as soon as the logging settings are known; what is said before that
// is buffered and replayed after "Initialized logging".
//
// One builder serves one build, on the caller's thread. The environment is read once, when the
// builder is made, and every step reads that snapshot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "agent/logging/logger_delegate.h"
#include "config/environment/snapshot.h"
#include "config/error.h"
#include "config/merger/property_merger.h"
#include "config/model/api/v1/config_api_v1.h"
#include "config/model/api/v2/overrides.h"
#include "config/model/api/v2/resolved.h"
#include "config/model/internal/agent_config.h"
#include "config/model/internal/agent_type.h"
#include "util/result.h"

namespace zanthagent::config::builder {

using error::AgentConfigError;
using model::api::v1::ConfigApiV1;
using model::api::v1::ConfigApplicationApiV1;
using model::api::v2::ConfigApiV2;
using model::api::v2::ConfigApiV2Overrides;
using model::api::v2::ConfigApplicationApiV2;
using model::api::v2::ConfigApplicationApiV2Overrides;
using model::internal::AgentConfig;
using model::internal::AgentType;

// The agent is disabled by ZANTH_AGENT_ENABLED or by the configuration file: no configuration was
// made, nothing was logged and no logger exists.
struct NoConfig {};

struct BuiltConfig {
    AgentConfig config;
    agent::logging::Logger logger;
};

using BuildOutcome = std::variant<AgentConfigError, NoConfig, BuiltConfig>;

inline constexpr std::string_view kNoConfigPathWarning =
    "Cannot determine path for agent config file: config file path (ZANTH_AGENT_CONFIG) is missing";

class AgentConfigBuilder {
public:
    // Takes a snapshot of the process environment.
    AgentConfigBuilder();
    // Reads the given environment in place of the process's.
    explicit AgentConfigBuilder(environment::EnvSnapshot env);

    BuildOutcome build(AgentType agent_type, std::string agent_version) &&;

    // The configuration file's path by the first rule that applies: the overrides' config_file_dir,
    // ZANTH_AGENT_CONFIG (a file path), ZANTH_AGENT_HOME, the default directory. Buffers what it
    // found, or adds a warning when none applies.
    std::optional<std::filesystem::path> get_config_file_path();
    // Reads the file into `config_file`; a missing file is a warning, not an error.
    std::optional<AgentConfigError> load_config_file(const std::filesystem::path& path);

    Result<ConfigApiV2, AgentConfigError> build_api(ConfigApiV2Overrides defaults,
                                                    const agent::logging::Logger& logger);
    Result<ConfigApplicationApiV2, AgentConfigError> build_app_api(
        ConfigApplicationApiV2Overrides defaults, std::optional<ConfigApplicationApiV1> file_app,
        std::optional<ConfigApplicationApiV2Overrides> overrides_app, const agent::logging::Logger& logger);

    // An error with this message, `enabled` and the warnings gathered so far (which it takes).
    AgentConfigError error(std::string message);

    // Applies one instrumentation switch variable: true adds `instrumentation` to the resolved
    // document's disabled set, false removes it. Gives the variable's value, or the parse message.
    Result<std::optional<bool>, std::string> disabled_instrumentation_env(std::string_view variable,
                                                                          std::string_view instrumentation,
                                                                          ConfigApiV2& config) const;

    using LogMessages = std::vector<std::pair<agent::logging::Level, std::string>>;
    // Replays buffered messages (target zanthagent::config::builder); Debug and Trace only when
    // enabled.
    static void log_msgs(const LogMessages& messages, const agent::logging::Logger& logger);

    const environment::EnvSnapshot& env() const { return env_; }

    std::unordered_map<std::string, merger::AppMerger> app_sources;
    std::optional<ConfigApiV1> config_file;
    std::optional<std::filesystem::path> default_cache_dir;
    std::optional<std::filesystem::path> default_config_file_dir;
    std::optional<std::filesystem::path> default_log_dir;
    std::optional<std::filesystem::path> default_preload_policy_file_dir;
    std::optional<ConfigApiV2Overrides> overrides;
    LogMessages log_messages;
    std::vector<std::string> warnings;
    bool enabled = true;

private:
    // Defaults, then File, LegacyEnvironment, Environment and Overrides at the agent level.
    Result<merger::AgentMerger, std::string> merge_agent_sources(ConfigApiV2Overrides defaults) const;
    void buffer(agent::logging::Level level, std::string message) { log_messages.emplace_back(level, std::move(message)); }

    environment::EnvSnapshot env_;
    // What gave the configuration file's path, for an error about it.
    std::string_view config_file_property_ = "config_file_dir";
};

// The path as text, byte sequences that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// "Property '<property>' contains a NUL character": the system would read a path or an
// application id only up to it.
std::string nul_character_message(std::string_view property);

}  // namespace zanthagent::config::builder
