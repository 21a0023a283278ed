// What the environment variables say, one document per level and generation. Current variables
// are "ZANTH_AGENT_" plus a member name in capitals, legacy ones "ZANTH_" plus a legacy name.
// Values are kept as text, except numbers, the log level and the log destination, which are typed
// when read; boolean texts are parsed by the conversion into a layer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "agent/logging/logger_delegate.h"
#include "config/model/internal/log_destination.h"
#include "util/error.h"
#include "util/result.h"

namespace zanthagent::config::model::api::v2 {

inline constexpr std::string_view ENV_PREFIX = "ZANTH_AGENT_";
inline constexpr std::string_view LEGACY_ENV_PREFIX = "ZANTH_";

// Agent level, current variables.
struct ConfigApiV2Env {
    std::optional<std::string> api_url;
    std::optional<std::string> cache_dir;
    std::optional<std::string> demo_mode;
    std::optional<std::string> enabled;
    std::optional<std::string> host_identifier;
    std::optional<std::string> input_url;
    std::optional<std::string> instrument;
    std::optional<std::string> js_agent_api_url;
    std::optional<std::string> js_agent_url;
    std::optional<internal::LogDestination> log_destination;
    std::optional<std::string> log_dir;
    std::optional<std::string> log_enabled;
    std::optional<std::uint16_t> log_file_max_size_mb;
    std::optional<std::string> log_filename;
    std::optional<agent::logging::Level> log_level;
    std::optional<std::uint16_t> max_routes;
    std::optional<std::string> preload_policy_filename;
    std::optional<std::string> preload_policy_file_dir;
    std::optional<std::string> proxy_host;
    std::optional<std::string> proxy_password;
    std::optional<std::uint16_t> proxy_port;
    std::optional<std::string> proxy_username;
    std::optional<std::string> push_enablements;
    std::optional<std::string> send_events;
    std::optional<std::string> update_policy;
    std::optional<std::string> iis_url_rewrite;
    std::optional<std::string> inspect_multipart_posts;
    std::optional<std::string> enable_event_sources;
    std::optional<std::uint32_t> package_tracker_interval_ms;
    std::optional<std::string> servlet_filter_diag;
    std::optional<std::string> servlet_partial_pages;
    std::optional<std::string> tomcat_specific_redirects;
    std::optional<std::string> enable_policy_polling;
    std::optional<std::string> enable_event_manager;
    std::optional<std::uint16_t> max_event_batch_size;
    std::optional<std::string> server_header_off;

    bool operator==(const ConfigApiV2Env&) const = default;
};

// Agent level, legacy variables.
struct ConfigApiV2LegacyEnv {
    std::optional<std::string> demomode;
    std::optional<std::uint16_t> agent_log_file_size;
    std::optional<std::string> api_url;
    std::optional<std::uint16_t> event_size_batch_limit;
    std::optional<std::string> jvmagent_servlet_filter_diag;

    bool operator==(const ConfigApiV2LegacyEnv&) const = default;
};

// Application level, current variables.
struct ConfigApplicationApiV2Env {
    std::optional<std::string> allow_log_payloads;
    std::optional<std::string> allow_payloads;
    std::optional<std::string> api_key;
    std::optional<std::string> app_id;
    std::optional<std::string> enable_json_body_inspection;
    std::optional<std::string> hmac_key;
    std::optional<std::string> log_file_access;
    std::optional<std::uint16_t> max_header_size;
    std::optional<std::string> password_hmac_key;
    std::optional<std::string> reverse_proxy;
    std::optional<std::string> reverse_proxy_ip_address_header;

    bool operator==(const ConfigApplicationApiV2Env&) const = default;
};

// Application level, legacy variables. ZANTH_AGENT_INSPECT_JSON_POSTS is one of them although it
// begins like a current variable.
struct ConfigApplicationApiV2LegacyEnv {
    std::optional<std::string> agent_inspect_json_posts;
    std::optional<std::string> hmac_key;
    std::optional<std::uint16_t> max_http_header_size;
    std::optional<std::string> password_hmac_key;

    bool operator==(const ConfigApplicationApiV2LegacyEnv&) const = default;
};

using EnvVar = std::pair<std::string, std::string>;

// Each reader takes the variables whose names begin with `prefix` (exact bytes), strips the prefix
// (repeatedly: ZANTH_AGENT_ZANTH_AGENT_LOG_DIR gives LOG_DIR), lower-cases the rest into a key and
// fills the member of that name. Other names and keys are passed over. The first failure ends the
// read: a member given twice, a number that does not parse, an unknown log level or destination.
Result<ConfigApiV2Env, util::error::ZanthError> read_agent_env(std::string_view prefix, std::span<const EnvVar> vars);
Result<ConfigApiV2LegacyEnv, util::error::ZanthError> read_agent_legacy_env(std::string_view prefix,
                                                                             std::span<const EnvVar> vars);
Result<ConfigApplicationApiV2Env, util::error::ZanthError> read_app_env(std::string_view prefix,
                                                                         std::span<const EnvVar> vars);
Result<ConfigApplicationApiV2LegacyEnv, util::error::ZanthError> read_app_legacy_env(std::string_view prefix,
                                                                                      std::span<const EnvVar> vars);

// One member per field (null when unset); the member names of an all-unset document are the
// expected variable names without their prefix.
nlohmann::json write_agent_env_document(const ConfigApiV2Env& env);
nlohmann::json write_app_env_document(const ConfigApplicationApiV2Env& env);

}  // namespace zanthagent::config::model::api::v2
