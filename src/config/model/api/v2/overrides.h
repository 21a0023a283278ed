// Configuration layers: partial configurations in which every setting may be absent. The built-in
// defaults, the configuration file, the legacy and current environment variables and the caller's
// overrides each give one agent-level layer and application-level layers; the builder writes each
// layer into a JSON object of its set members only and merges the objects in that order.
//
// JSON null reads as absent, so a layer can replace a lower layer's value but never remove it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/logging/logger_delegate.h"
#include "config/error.h"
#include "config/model/internal/log_destination.h"
#include "config/model/internal/log_level.h"
#include "config/model/internal/session_identifier.h"
#include "json/error.h"
#include "json/record.h"
#include "util/result.h"

namespace zanthagent::config::model::api::v1 {
struct ConfigApiV1;
struct ConfigApplicationApiV1;
}  // namespace zanthagent::config::model::api::v1

namespace zanthagent::config::model::api::v2 {

struct ConfigApiV2Env;
struct ConfigApiV2LegacyEnv;
struct ConfigApplicationApiV2Env;
struct ConfigApplicationApiV2LegacyEnv;

using TextSet = std::set<std::string>;
using LogLevel = agent::logging::Level;

// One protected application's layer.
struct ConfigApplicationApiV2Overrides {
    std::optional<bool> allow_log_payloads;
    std::optional<bool> allow_payloads;
    std::optional<std::string> api_key;
    std::optional<std::string> app_id;
    std::optional<bool> enable_json_body_inspection;
    std::optional<std::string> hmac_key;
    std::optional<bool> log_file_access;
    std::optional<std::uint16_t> max_header_size;
    std::optional<std::string> password_hmac_key;
    std::optional<bool> reverse_proxy;
    std::optional<std::string> reverse_proxy_ip_address_header;
    std::optional<std::vector<internal::SessionIdentifier>> session_identifiers;

    bool operator==(const ConfigApplicationApiV2Overrides&) const = default;

    // The file application's own settings (cannot fail).
    static ConfigApplicationApiV2Overrides from_file_app(v1::ConfigApplicationApiV1 app);
    // Boolean texts go through parse_bool; the first one refused fails the conversion.
    static Result<ConfigApplicationApiV2Overrides, error::AgentConfigError> try_from_env(ConfigApplicationApiV2Env env);
    static Result<ConfigApplicationApiV2Overrides, error::AgentConfigError> try_from_legacy_env(
        ConfigApplicationApiV2LegacyEnv env);
};

// The agent-level layer; `applications` carries the caller's per-application layers and is never
// written.
struct ConfigApiV2Overrides {
    std::optional<std::string> api_url;
    std::optional<std::vector<ConfigApplicationApiV2Overrides>> applications;
    std::optional<std::string> cache_dir;
    std::optional<std::string> config_file_dir;
    std::optional<bool> demo_mode;
    std::optional<TextSet> disabled_instrumentation;
    std::optional<bool> enabled;
    std::optional<std::string> host_identifier;
    std::optional<std::string> input_url;
    std::optional<bool> instrument;
    std::optional<std::string> js_agent_api_url;
    std::optional<std::string> js_agent_url;
    std::optional<internal::LogDestination> log_destination;
    std::optional<std::string> log_dir;
    std::optional<bool> log_enabled;
    std::optional<std::uint16_t> log_file_max_size_mb;
    std::optional<std::string> log_filename;
    std::optional<LogLevel> log_level;
    std::optional<std::uint16_t> max_routes;
    std::optional<std::string> preload_policy_filename;
    std::optional<std::string> preload_policy_file_dir;
    std::optional<std::string> proxy_host;
    std::optional<std::string> proxy_password;
    std::optional<std::uint16_t> proxy_port;
    std::optional<std::string> proxy_username;
    std::optional<bool> push_enablements;
    std::optional<bool> send_events;
    std::optional<bool> update_policy;
    std::optional<bool> iis_url_rewrite;
    std::optional<bool> inspect_multipart_posts;
    std::optional<TextSet> disabled_class_instrumentation;
    std::optional<bool> enable_event_sources;
    std::optional<std::uint32_t> package_tracker_interval_ms;
    std::optional<bool> servlet_filter_diag;
    std::optional<bool> servlet_partial_pages;
    std::optional<bool> tomcat_specific_redirects;
    std::optional<bool> enable_policy_polling;
    std::optional<bool> enable_event_manager;
    std::optional<std::uint16_t> max_event_batch_size;
    std::optional<bool> server_header_off;

    bool operator==(const ConfigApiV2Overrides&) const = default;

    // The agent-level settings of the file's first application; every member absent when the file
    // has none (cannot fail).
    static ConfigApiV2Overrides from_config_file(v1::ConfigApiV1 file);
    static ConfigApiV2Overrides from_file_app(v1::ConfigApplicationApiV1 app);
    // Boolean texts go through parse_bool; the first one refused fails the conversion.
    static Result<ConfigApiV2Overrides, error::AgentConfigError> try_from_env(ConfigApiV2Env env);
    static Result<ConfigApiV2Overrides, error::AgentConfigError> try_from_legacy_env(ConfigApiV2LegacyEnv env);
};

// Read one layer from JSON text or request bytes (object, or array of all 40 / 12 members).
Result<ConfigApiV2Overrides, json::Error> read_agent_overrides(std::string_view text);
Result<ConfigApplicationApiV2Overrides, json::Error> read_app_overrides(std::string_view text);

// The layer as a JSON object of its set members only; `applications` is never written. Log levels
// come out in capitals, log destinations as "File"/"StdOut", sets in ascending byte order.
nlohmann::json serialize(const ConfigApiV2Overrides& layer);
nlohmann::json serialize(const ConfigApplicationApiV2Overrides& layer);

}  // namespace zanthagent::config::model::api::v2

namespace zanthagent::json {

template <>
struct Record<config::model::api::v2::ConfigApplicationApiV2Overrides> {
    using A = config::model::api::v2::ConfigApplicationApiV2Overrides;
    static constexpr std::string_view name = "ConfigApplicationApiV2Overrides";
    static constexpr auto fields = std::make_tuple(
        optional("allow_log_payloads", &A::allow_log_payloads), optional("allow_payloads", &A::allow_payloads),
        optional("api_key", &A::api_key), optional("app_id", &A::app_id),
        optional("enable_json_body_inspection", &A::enable_json_body_inspection),
        optional("hmac_key", &A::hmac_key), optional("log_file_access", &A::log_file_access),
        optional("max_header_size", &A::max_header_size), optional("password_hmac_key", &A::password_hmac_key),
        optional("reverse_proxy", &A::reverse_proxy),
        optional("reverse_proxy_ip_address_header", &A::reverse_proxy_ip_address_header),
        optional("session_identifiers", &A::session_identifiers));
};

template <>
struct Record<config::model::api::v2::ConfigApiV2Overrides> {
    using O = config::model::api::v2::ConfigApiV2Overrides;
    static constexpr std::string_view name = "ConfigApiV2Overrides";
    static constexpr auto fields = std::make_tuple(
        optional("api_url", &O::api_url), never_written(optional("applications", &O::applications)),
        optional("cache_dir", &O::cache_dir), optional("config_file_dir", &O::config_file_dir),
        optional("demo_mode", &O::demo_mode), optional("disabled_instrumentation", &O::disabled_instrumentation),
        optional("enabled", &O::enabled), optional("host_identifier", &O::host_identifier),
        optional("input_url", &O::input_url), optional("instrument", &O::instrument),
        optional("js_agent_api_url", &O::js_agent_api_url), optional("js_agent_url", &O::js_agent_url),
        optional("log_destination", &O::log_destination), optional("log_dir", &O::log_dir),
        optional("log_enabled", &O::log_enabled), optional("log_file_max_size_mb", &O::log_file_max_size_mb),
        optional("log_filename", &O::log_filename), optional("log_level", &O::log_level),
        optional("max_routes", &O::max_routes), optional("preload_policy_filename", &O::preload_policy_filename),
        optional("preload_policy_file_dir", &O::preload_policy_file_dir), optional("proxy_host", &O::proxy_host),
        optional("proxy_password", &O::proxy_password), optional("proxy_port", &O::proxy_port),
        optional("proxy_username", &O::proxy_username), optional("push_enablements", &O::push_enablements),
        optional("send_events", &O::send_events), optional("update_policy", &O::update_policy),
        optional("iis_url_rewrite", &O::iis_url_rewrite),
        optional("inspect_multipart_posts", &O::inspect_multipart_posts),
        optional("disabled_class_instrumentation", &O::disabled_class_instrumentation),
        optional("enable_event_sources", &O::enable_event_sources),
        optional("package_tracker_interval_ms", &O::package_tracker_interval_ms),
        optional("servlet_filter_diag", &O::servlet_filter_diag),
        optional("servlet_partial_pages", &O::servlet_partial_pages),
        optional("tomcat_specific_redirects", &O::tomcat_specific_redirects),
        optional("enable_policy_polling", &O::enable_policy_polling),
        optional("enable_event_manager", &O::enable_event_manager),
        optional("max_event_batch_size", &O::max_event_batch_size),
        optional("server_header_off", &O::server_header_off));
};

}  // namespace zanthagent::json
