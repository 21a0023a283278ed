// The environment as two configuration sources: the legacy variables ("ZANTH_" + a legacy name)
// and the current ones ("ZANTH_AGENT_" + a property name), each read at the agent level and at the
// application level into a layer; and the check that warns about unknown "ZANTH" variables and
// refuses application-level variables when the configuration file defines several applications.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "agent/logging/logger_delegate.h"
#include "config/environment/snapshot.h"
#include "config/model/api/v2/env_documents.h"
#include "config/model/api/v2/overrides.h"
#include "util/error.h"
#include "util/result.h"

namespace zanthagent::config::environment {

// Without the "_" that follows them in variable names.
inline constexpr std::string_view ENV_VAR_PREFIX = "ZANTH_AGENT";
inline constexpr std::string_view LEGACY_ENV_VAR_PREFIX = "ZANTH";

using model::api::v2::ConfigApiV2Env;
using model::api::v2::ConfigApiV2LegacyEnv;
using model::api::v2::ConfigApiV2Overrides;
using model::api::v2::ConfigApplicationApiV2Env;
using model::api::v2::ConfigApplicationApiV2LegacyEnv;
using model::api::v2::ConfigApplicationApiV2Overrides;

// The layer each environment document turns into: agent level or application level.
template <class Doc>
using LayerOf = std::conditional_t<std::is_same_v<Doc, ConfigApiV2Env> || std::is_same_v<Doc, ConfigApiV2LegacyEnv>,
                                   ConfigApiV2Overrides, ConfigApplicationApiV2Overrides>;

// Reads the document Doc from the variables that begin with `prefix` + "_" and converts it into its
// layer. The error text is the failing step's own (a number, a duplicate, a log level or
// destination, a boolean text); nothing is logged.
template <class Doc>
Result<LayerOf<Doc>, util::error::ZanthError> load_env(std::string_view prefix, const EnvSnapshot& env);

extern template Result<ConfigApiV2Overrides, util::error::ZanthError> load_env<ConfigApiV2Env>(std::string_view,
                                                                                             const EnvSnapshot&);
extern template Result<ConfigApiV2Overrides, util::error::ZanthError> load_env<ConfigApiV2LegacyEnv>(
    std::string_view, const EnvSnapshot&);
extern template Result<ConfigApplicationApiV2Overrides, util::error::ZanthError> load_env<ConfigApplicationApiV2Env>(
    std::string_view, const EnvSnapshot&);
extern template Result<ConfigApplicationApiV2Overrides, util::error::ZanthError>
load_env<ConfigApplicationApiV2LegacyEnv>(std::string_view, const EnvSnapshot&);

// Variable name to property name.
using NameTable = std::unordered_map<std::string, std::string>;
using NameSet = std::unordered_set<std::string>;

// Agent-level legacy names, including the three the builder reads itself.
NameTable get_legacy_vars();
// Application-level legacy names. ZANTH_AGENT_INSPECT_JSON_POSTS is among them: it feeds an
// application property, so it is expected and application-scoped like the others.
NameTable get_app_legacy_vars();
// Names that belong to the language agents; known and ignored here.
NameSet get_unhandled_agent_specific_env();

inline constexpr std::string_view kMultipleAppsError =
    "Application-scoped environment variables are not supported when multiple apps are defined in a config file";

class ZanthEnvironment {
public:
    static ZanthEnvironment with_env(const EnvSnapshot& env);

    // Warns (target zanthagent::config::environment) about each unexpected "ZANTH" variable, by
    // name only; with `multiple_apps`, the first application-level variable ends the walk with
    // kMultipleAppsError.
    std::optional<std::string> check(bool multiple_apps, const agent::logging::Logger& logger) const;

    const NameTable& app_names() const { return app_names_; }
    const NameTable& agent_names() const { return agent_names_; }
    const NameSet& ignored_names() const { return ignored_names_; }

private:
    NameTable app_names_;
    NameTable agent_names_;
    NameSet ignored_names_;
    EnvVars vars_;
};

}  // namespace zanthagent::config::environment
