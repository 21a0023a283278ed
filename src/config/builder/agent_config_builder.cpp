/*
 * Turns the builder's inputs into a BuiltConfig in a fixed order: find and read the configuration
 * file, decide whether the agent is enabled, start logging, then resolve the applications and the
 * agent settings. The agent-level layers are merged twice from the same snapshot, first for the
 * log settings alone and then for the full document, because the second pass already needs a
 * logger. Each application is merged on its own and its merger is kept in app_sources, from which
 * the property sources are logged at the end. Failures leave through error(), which attaches the
 * warnings gathered so far.
 */
#include "config/builder/agent_config_builder.h"

#include <array>
#include <span>

#include "agent/logging/main_logger.h"
#include "config/environment/environment.h"
#include "config/model/api/v2/defaults.h"
#include "config/model/api/v2/env_documents.h"
#include "config/model/internal/log_config_from_api.h"
#include "config/parse_bool.h"
#include "config/source/property_sources.h"

namespace zanthagent::config::builder {

namespace {

using agent::logging::Level;
using environment::ENV_VAR_PREFIX;
using environment::LEGACY_ENV_VAR_PREFIX;
using environment::load_env;
using model::api::v2::ConfigApiV2Env;
using model::api::v2::ConfigApiV2LegacyEnv;
using model::api::v2::ConfigApplicationApiV2Env;
using model::api::v2::ConfigApplicationApiV2LegacyEnv;
using source::PropertySourceKind;

constexpr std::string_view kTarget = "zanthagent::config::builder";

// The directory defaults: from ZANTH_AGENT_HOME when it is set, else from the caller's defaults.
void set_directory_defaults(ConfigApiV2Overrides& defaults, const environment::EnvSnapshot& env,
                            const AgentConfigBuilder& builder) {
    auto text = [](const std::optional<std::filesystem::path>& p) -> std::optional<std::string> {
        if (!p) return std::nullopt;
        return path_text(*p);
    };
    // One source supplies all three directories; the two are not mixed. With
    // ZANTH_AGENT_HOME=/opt/z, log_dir becomes /opt/z/logs, cache_dir /opt/z/cache and the policy
    // directory /opt/z itself, and the builder's three defaults are ignored.
    if (auto home = env.raw("ZANTH_AGENT_HOME")) {
        const std::filesystem::path dir{std::string(*home)};
        defaults.log_dir = path_text(dir / "logs");
        defaults.cache_dir = path_text(dir / "cache");
        defaults.preload_policy_file_dir = path_text(dir);
    } else {
        // An unset builder path is assigned as nullopt, so it also clears whatever the built-in
        // defaults held for that member.
        defaults.log_dir = text(builder.default_log_dir);
        defaults.cache_dir = text(builder.default_cache_dir);
        defaults.preload_policy_file_dir = text(builder.default_preload_policy_file_dir);
    }
}

// The properties that name a file or a directory.
constexpr std::array<std::string_view, 6> kPathProperties = {
    "cache_dir", "config_file_dir", "log_dir", "log_filename", "preload_policy_file_dir", "preload_policy_filename"};
constexpr std::array<std::string_view, 1> kApplicationIdProperty = {"app_id"};

// The first of the named text members of a merged value that holds a NUL, whichever layer set it.
std::optional<std::string_view> property_with_nul(const nlohmann::json& merged,
                                                  std::span<const std::string_view> names) {
    for (const std::string_view name : names) {
        const auto it = merged.find(std::string(name));
        // The type test has to come first: get_ref throws when the member is not a string, for
        // example when it is null.
        if (it != merged.end() && it->is_string() && it->get_ref<const std::string&>().find('\0') != std::string::npos) {
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace

void AgentConfigBuilder::log_msgs(const LogMessages& messages, const agent::logging::Logger& logger) {
    for (const auto& [level, text] : messages) {
        // Relies on Level growing with verbosity: values below Debug, such as Info, go to the
        // logger without this test.
        if (level >= Level::Debug && !logger->enabled(level)) continue;
        logger->log(level, kTarget, text);
    }
}

// The order of the merge_source calls is the precedence rule, since a later layer replaces what an
// earlier one set. Nothing in the builder changes, so build can call this for the log settings and
// build_api can call it again. Errors are plain text; the callers add their context and wrap them
// with error().
Result<merger::AgentMerger, std::string> AgentConfigBuilder::merge_agent_sources(ConfigApiV2Overrides defaults) const {
    merger::AgentMerger merger(std::move(defaults));
    if (config_file) merger.merge_source(PropertySourceKind::File, ConfigApiV2Overrides::from_config_file(*config_file));
    auto legacy = load_env<ConfigApiV2LegacyEnv>(LEGACY_ENV_VAR_PREFIX, env_);
    if (!legacy) return Err{"Failed to load legacy env: " + legacy.error().message()};
    merger.merge_source(PropertySourceKind::LegacyEnvironment, std::move(legacy).value());
    auto current = load_env<ConfigApiV2Env>(ENV_VAR_PREFIX, env_);
    if (!current) return Err{"Failed to load env: " + current.error().message()};
    merger.merge_source(PropertySourceKind::Environment, std::move(current).value());
    if (overrides) merger.merge_source(PropertySourceKind::Overrides, *overrides);
    return merger;
}

Result<std::optional<bool>, std::string> AgentConfigBuilder::disabled_instrumentation_env(
    std::string_view variable, std::string_view instrumentation, ConfigApiV2& config) const {
    const auto value = env_.text(variable);
    auto parsed = parse_bool(variable, value ? std::optional<std::string_view>(*value) : std::nullopt);
    if (!parsed) return Err{std::move(parsed.error().message)};
    // The parsed value has three states. An empty optional equals neither true nor false, so it
    // leaves the set as the merged layers made it.
    if (*parsed == true) config.disabled_instrumentation.emplace(instrumentation);
    if (*parsed == false) config.disabled_instrumentation.erase(std::string(instrumentation));
    return *parsed;
}

// Merges one application's layers in the same order as merge_agent_sources. The environment layers
// carry no application index, so they apply alike to each application built here; build_api
// rejects application variables when the file lists several.
Result<ConfigApplicationApiV2, AgentConfigError> AgentConfigBuilder::build_app_api(
    ConfigApplicationApiV2Overrides defaults, std::optional<ConfigApplicationApiV1> file_app,
    std::optional<ConfigApplicationApiV2Overrides> overrides_app, const agent::logging::Logger& logger) {
    merger::AppMerger merger(std::move(defaults));
    if (file_app) {
        merger.merge_source(PropertySourceKind::File,
                            ConfigApplicationApiV2Overrides::from_file_app(std::move(*file_app)));
    }
    auto legacy = load_env<ConfigApplicationApiV2LegacyEnv>(LEGACY_ENV_VAR_PREFIX, env_);
    if (!legacy) return Err{error("Failed to create an app: Failed to load legacy env: " + legacy.error().message())};
    merger.merge_source(PropertySourceKind::LegacyEnvironment, std::move(legacy).value());
    auto current = load_env<ConfigApplicationApiV2Env>(ENV_VAR_PREFIX, env_);
    if (!current) return Err{error("Failed to create an app: Failed to load env: " + current.error().message())};
    merger.merge_source(PropertySourceKind::Environment, std::move(current).value());
    if (overrides_app) merger.merge_source(PropertySourceKind::Overrides, std::move(*overrides_app));
    // Tested on the merged value, so an id with a NUL does no harm if a higher layer has replaced
    // it.
    if (auto name = property_with_nul(merger.value, kApplicationIdProperty)) return Err{error(nul_character_message(*name))};

    auto app = model::api::v2::read_config_app_api(merger.value);
    if (!app) return Err{error("Failed to create an app: " + app.error().to_string())};
    logger->log(Level::Info, kTarget, "Loaded config for app " + app->app_id);
    // Keyed by the resolved app_id: a second application with the same id replaces the first one's
    // sources here, while both remain in the application list. The merger is moved only now
    // because its value had to be read first.
    app_sources.insert_or_assign(app->app_id, std::move(merger));
    return std::move(app).value();
}

// Expects a working logger and, if there is a configuration file, that it has been loaded.
// Applications are built first because their number decides whether application variables are
// allowed; they join the agent document once that has been resolved.
Result<ConfigApiV2, AgentConfigError> AgentConfigBuilder::build_api(ConfigApiV2Overrides defaults,
                                                                    const agent::logging::Logger& logger) {
    auto app_defaults = model::api::v2::default_app_overrides();
    if (!app_defaults) return Err{error(app_defaults.error().to_string())};

    // Points into overrides instead of copying it, so overrides must not change while the
    // applications are being built.
    const std::vector<ConfigApplicationApiV2Overrides>* overrides_apps =
        overrides && overrides->applications ? &*overrides->applications : nullptr;
    auto overrides_app = [&](std::size_t i) -> std::optional<ConfigApplicationApiV2Overrides> {
        // Overrides pair with file applications by position, not by app_id. With two file
        // applications and one override, index 0 gets it and index 1 gets nullopt; overrides past
        // the file's last application are not used.
        if (overrides_apps == nullptr || i >= overrides_apps->size()) return std::nullopt;
        return (*overrides_apps)[i];
    };

    std::vector<ConfigApplicationApiV2> apps;
    if (config_file) {
        if (logger->enabled(Level::Debug)) logger->log(Level::Debug, kTarget, "Iterating through applications in config file");
        for (std::size_t i = 0; i < config_file->applications.size(); ++i) {
            // The defaults are copied on each pass because the next application starts from them
            // again.
            auto app = build_app_api(*app_defaults, config_file->applications[i], overrides_app(i), logger);
            if (!app) return Err{std::move(app).error()};
            apps.push_back(std::move(app).value());
        }
    }

    // Placed after the loop, when the number of file applications is known. It also logs
    // unexpected variables, so it runs for a single application too.
    const auto checked = environment::ZanthEnvironment::with_env(env_).check(apps.size() > 1, logger);
    if (checked) return Err{error(*checked)};

    if (apps.empty()) {
        if (logger->enabled(Level::Debug)) {
            logger->log(Level::Debug, kTarget,
                        "No config file applications found, attempting to create an app from the environment and "
                        "overrides");
        }
        auto app = build_app_api(std::move(*app_defaults), std::nullopt, overrides_app(0), logger);
        if (!app) return Err{std::move(app).error()};
        apps.push_back(std::move(app).value());
    }

    auto merged = merge_agent_sources(std::move(defaults));
    if (!merged) return Err{error("Failed to create a config api v2 instance: " + merged.error())};
    if (auto name = property_with_nul(merged->value, kPathProperties)) return Err{error(nul_character_message(*name))};
    auto resolved = model::api::v2::read_config_api(merged->value);
    if (!resolved) return Err{error("Failed to create a config api v2 instance: " + resolved.error().to_string())};
    ConfigApiV2 config = std::move(resolved).value();

    // These switches act on the resolved document, so they outrank even the caller's overrides:
    // when ZANTH_CMDI_EXEC_DISABLED parses as false, kernel_exec is removed although the overrides
    // may have listed it.
    auto kernel_exec = disabled_instrumentation_env("ZANTH_CMDI_EXEC_DISABLED", "kernel_exec", config);
    if (!kernel_exec) return Err{error(std::move(kernel_exec).error())};
    auto axis2 = disabled_instrumentation_env("ZANTH_AGENT_DISABLE_AXIS2", "axis2", config);
    if (!axis2) return Err{error(std::move(axis2).error())};

    for (auto& app : apps) config.applications.push_back(std::move(app));

    source::AppSourceMap app_source_lists;
    for (const auto& [id, app_merger] : app_sources) app_source_lists.emplace(id, app_merger.sources);
    // A failure here costs only a warning, and the resolved configuration is still returned. The
    // agent sources can be moved because merged->value has already been read.
    if (auto failed = source::log_sources(config, std::move(merged->sources), std::move(app_source_lists), *axis2,
                                          logger)) {
        logger->log(Level::Warn, kTarget, "Failed to log config property sources: " + *failed);
    }
    return config;
}

// Callable only on an rvalue, since it consumes state of the builder. Until the logger exists,
// steps can only buffer messages or add warnings; if the build ends before then, the buffered
// messages are never written.
BuildOutcome AgentConfigBuilder::build(AgentType agent_type, std::string agent_version) && {
    auto defaults = model::api::v2::default_agent_overrides();
    if (!defaults) return error(defaults.error().to_string());
    set_directory_defaults(*defaults, env_, *this);
    buffer(Level::Debug, "Loaded default agent properties");

    const auto path = get_config_file_path();

    const auto enabled_text = env_.text("ZANTH_AGENT_ENABLED");
    auto enabled_env =
        parse_bool("enabled", enabled_text ? std::optional<std::string_view>(*enabled_text) : std::nullopt);
    if (!enabled_env) return error("Failed to read ZANTH_AGENT_ENABLED env var: " + enabled_env.error().to_string());
    // Decided before the file is read, so false disables the agent even if the file is malformed.
    // True only sets the flag that errors carry; the file can still disable the agent below.
    if (*enabled_env == false) return NoConfig{};
    if (*enabled_env == true) enabled = true;

    if (path) {
        // A value means failure. After a missing file config_file stays as it was and the build
        // goes on.
        if (auto failed = load_config_file(*path)) return std::move(*failed);
    }
    if (config_file) {
        for (const auto& app : config_file->applications) {
            // A single application with enabled set to false disables the whole agent, whatever
            // its position. An unset value does not count as false.
            if (app.enabled == false) return NoConfig{};
        }
        if (!config_file->applications.empty() && config_file->applications.front().enabled) {
            enabled = *config_file->applications.front().enabled;
        }
    }

    // Passes a copy, because build_api needs the same defaults again.
    auto log_merger = merge_agent_sources(*defaults);
    if (!log_merger) return error("Failed to build log config api: " + log_merger.error());
    // Before the log file is opened by its name.
    if (auto name = property_with_nul(log_merger->value, kPathProperties)) return error(nul_character_message(*name));
    auto log_api = model::api::v2::read_log_config_api(log_merger->value);
    if (!log_api) return error("Failed to build log config api: " + log_api.error().to_string());

    agent::logging::Logger logger;
    // A no-op object stands in for a null pointer, since the steps below call through logger
    // without testing it.
    if (!log_api->log_enabled) {
        logger = std::make_shared<agent::logging::NoOpLogger>();
    } else {
        auto log_config = model::internal::log_config_try_from(std::move(log_api).value());
        if (!log_config) return error(std::move(log_config).error());
        auto started = agent::logging::init_loggers(agent_version, *log_config);
        if (!started) return error("Failed to initialize loggers: " + started.error().to_string());
        logger = std::move(started).value();
    }
    logger->log(Level::Info, kTarget, "Initialized logging");
    log_msgs(log_messages, logger);

    auto api = build_api(std::move(defaults).value(), logger);
    if (!api) return std::move(api).error();
    auto config = AgentConfig::try_from_config_api(std::move(api).value(), agent_type, agent_version, logger,
                                                   env_.raw("ECS_CONTAINER_METADATA_FILE"));
    if (!config) return error(std::move(config).error());
    return BuiltConfig{std::move(config).value(), std::move(logger)};
}

}  // namespace zanthagent::config::builder
