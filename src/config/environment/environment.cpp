/*
 * Reads prefixed variables from a snapshot into an environment document and converts that into a
 * layer ready for merging; load_env is the entry point, and the document type selects both reader
 * and converter. Separately, ZanthEnvironment builds tables of known variable names and compares
 * the snapshot with them. That check warns about unexpected names and refuses application-level
 * variables when there are several applications.
 */
#include "config/environment/environment.h"

#include <string>

#include "util/str.h"

namespace zanthagent::config::environment {

namespace {

using model::api::v2::read_agent_env;
using model::api::v2::read_agent_legacy_env;
using model::api::v2::read_app_env;
using model::api::v2::read_app_legacy_env;
using util::error::ZanthError;

constexpr std::string_view kTarget = "zanthagent::config::environment";

template <class Doc>
Result<Doc, ZanthError> read_document(std::string_view prefix, std::span<const EnvVar> vars) {
    if constexpr (std::is_same_v<Doc, ConfigApiV2Env>) {
        return read_agent_env(prefix, vars);
    } else if constexpr (std::is_same_v<Doc, ConfigApiV2LegacyEnv>) {
        return read_agent_legacy_env(prefix, vars);
    } else if constexpr (std::is_same_v<Doc, ConfigApplicationApiV2Env>) {
        return read_app_env(prefix, vars);
    } else {
        // Takes whichever type is left, which among the four instantiations below is the legacy
        // application document.
        return read_app_legacy_env(prefix, vars);
    }
}

template <class Doc>
auto convert(Doc doc) {
    using Layer = LayerOf<Doc>;
    if constexpr (std::is_same_v<Doc, ConfigApiV2Env> || std::is_same_v<Doc, ConfigApplicationApiV2Env>) {
        return Layer::try_from_env(std::move(doc));
    } else {
        return Layer::try_from_legacy_env(std::move(doc));
    }
}

// Changes only a to z, whatever the locale: log_dir becomes LOG_DIR, while digits, underscores and
// non-ASCII bytes stay as they are.
std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// "ZANTH_AGENT_" + each member name in capitals, mapped to the member name.
void add_current_names(NameTable& table, const nlohmann::json& members) {
    for (const auto& [key, _] : members.items()) {
        table.emplace(std::string(ENV_VAR_PREFIX) + "_" + upper_ascii(key), key);
    }
}

}  // namespace

template <class Doc>
Result<LayerOf<Doc>, ZanthError> load_env(std::string_view prefix, const EnvSnapshot& env) {
    // Callers pass the prefix without its trailing underscore.
    const std::string match_prefix = std::string(prefix) + "_";
    auto doc = read_document<Doc>(match_prefix, env.text_vars());
    if (!doc) return Err{std::move(doc).error()};
    auto layer = convert(std::move(doc).value());
    // The converter reports its own error type, of which only the message is carried over.
    if (!layer) return Err{ZanthError(std::move(layer.error().message))};
    return std::move(layer).value();
}

// The template's body is in this source file, so other sources link against these four
// instantiations. A further document type needs a line here and its own branch in read_document
// and convert.
template Result<ConfigApiV2Overrides, ZanthError> load_env<ConfigApiV2Env>(std::string_view, const EnvSnapshot&);
template Result<ConfigApiV2Overrides, ZanthError> load_env<ConfigApiV2LegacyEnv>(std::string_view,
                                                                                const EnvSnapshot&);
template Result<ConfigApplicationApiV2Overrides, ZanthError> load_env<ConfigApplicationApiV2Env>(std::string_view,
                                                                                                const EnvSnapshot&);
template Result<ConfigApplicationApiV2Overrides, ZanthError> load_env<ConfigApplicationApiV2LegacyEnv>(
    std::string_view, const EnvSnapshot&);

// Two variables share disabled_instrumentation. That causes no clash, because the table is keyed
// by variable name.
NameTable get_legacy_vars() {
    return {
        {"ZANTH_DEMOMODE", "demo_mode"},
        {"ZANTH_AGENT_LOG_FILE_SIZE", "log_file_max_size_mb"},
        {"ZANTH_API_URL", "api_url"},
        {"ZANTH_EVENT_SIZE_BATCH_LIMIT", "max_event_batch_size"},
        {"ZANTH_JVMAGENT_SERVLET_FILTER_DIAG", "servlet_filter_diag"},
        {"ZANTH_AGENT_DISABLE_AXIS2", "disabled_instrumentation"},
        {"ZANTH_CMDI_EXEC_DISABLED", "disabled_instrumentation"},
        {"ZANTH_AGENT_HOME", "home_dir"},
    };
}

NameTable get_app_legacy_vars() {
    return {
        {"ZANTH_HMAC_KEY", "hmac_key"},
        {"ZANTH_MAX_HTTP_HEADER_SIZE", "max_header_size"},
        {"ZANTH_PASSWORD_HMAC_KEY", "password_hmac_key"},
        {"ZANTH_AGENT_INSPECT_JSON_POSTS", "enable_json_body_inspection"},
    };
}

// Being listed here only silences the warning in check; it does not cause a variable to be read.
NameSet get_unhandled_agent_specific_env() {
    return {"ZANTH_AGENT_IIS_INSTALL_DIR", "ZANTH_AGENT_INSTALL_DIR", "ZANTH_AGENT_INSTRUMENTATION_LOGGING_LEVEL",
            "ZANTH_AGENT_STARTUP_ERROR_LOGGING"};
}

ZanthEnvironment ZanthEnvironment::with_env(const EnvSnapshot& env) {
    ZanthEnvironment out;
    // An empty document is written out just to learn its member names. A member that the writer
    // omits would be absent from the table, and its variable could be reported as unexpected.
    add_current_names(out.app_names_, model::api::v2::write_app_env_document(ConfigApplicationApiV2Env{}));
    // merge takes over only names the table does not hold yet, so a generated entry wins over a
    // legacy one with the same name.
    out.app_names_.merge(get_app_legacy_vars());
    add_current_names(out.agent_names_, model::api::v2::write_agent_env_document(ConfigApiV2Env{}));
    out.agent_names_.merge(get_legacy_vars());
    out.ignored_names_ = get_unhandled_agent_specific_env();
    out.vars_.assign(env.text_vars().begin(), env.text_vars().end());
    return out;
}

std::optional<std::string> ZanthEnvironment::check(bool multiple_apps, const agent::logging::Logger& logger) const {
    for (const auto& [name, value] : vars_) {
        // The lookup is exact but the prefix test below ignores case, so a lower-case spelling of
        // a known name is warned about instead of being accepted.
        const bool expected = app_names_.contains(name) || agent_names_.contains(name);
        // ZANTH_AGENT_CONFIG is exempt because the builder reads it directly when it looks for the
        // configuration file.
        if (!expected && util::str::to_upper_unicode(name).starts_with(LEGACY_ENV_VAR_PREFIX) &&
            name != "ZANTH_AGENT_CONFIG" && !ignored_names_.contains(name)) {
            // Logs the name alone, which keeps values such as keys out of the log.
            logger->log(agent::logging::Level::Warn, kTarget,
                        "Unexpected " + std::string(LEGACY_ENV_VAR_PREFIX) + " environment variable " + name);
        }
        // Presence is enough, whatever the value: with two applications, ZANTH_HMAC_KEY alone
        // fails the check. Returning here also means that variables later in the list get no
        // warning.
        if (multiple_apps && app_names_.contains(name)) return std::string(kMultipleAppsError);
    }
    return std::nullopt;
}

}  // namespace zanthagent::config::environment
