// How the configuration model is written as JSON: one field table per part, members in declaration
// order, absent optional members written as null. The same tables give the indented log text, the
// streamed form and the key-sorted value form.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "config/model/internal/agent_config.h"
#include "config/model/internal/log_level.h"
#include "json/record.h"
#include "util/str.h"

namespace zanthagent::config::model::internal {

// The log text: indented JSON with the applications' keys replaced by "<REDACTED>", and the proxy
// password too, as it is as much a secret as they are.
std::string log_text(const AgentConfig& config);
// The configuration as a JSON value (objects in ascending key order), secrets included.
nlohmann::json to_json_value(const AgentConfig& config);
// Stores the configuration's value form under `name` in `object`, null when there is none.
void write_agent_config_field(nlohmann::json& object, std::string_view name, const AgentConfig* config);
// "application a1", or "applications a1, a2, a3".
std::string applications_text(const Applications& applications);

namespace json_kinds {

struct PathKind {
    template <class W>
    static void write(W& w, const std::filesystem::path& v) {
        w.string(v.string());
    }
};

struct TextHashSetKind {
    template <class W>
    static void write(W& w, const TextHashSet& v) {
        w.begin_array();
        for (const auto& e : v) w.string(e);
        w.end_array();
    }
};

// Key bytes: as text when they are valid UTF-8, else as lower-case hex digits.
struct BytesKind {
    template <class W>
    static void write(W& w, const std::string& v) {
        w.string(util::str::bytes_as_str(v));
    }
};

struct UuidKind {
    template <class W>
    static void write(W& w, const Uuid& v) {
        w.string(v.to_string());
    }
};

}  // namespace json_kinds

}  // namespace zanthagent::config::model::internal

namespace zanthagent::json {

template <>
struct Enum<config::model::internal::SendMode> {
    using S = config::model::internal::SendMode;
    static constexpr std::array variants = {Variant<S>{"Normal", S::Normal}, Variant<S>{"Demo", S::Demo}};
};

#define ZANTH_CONFIG_RECORD(Type, ...)                                            \
    template <>                                                                   \
    struct Record<config::model::internal::Type> {                                \
        using T = config::model::internal::Type;                                  \
        static constexpr std::string_view name = #Type;                           \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__);              \
    }

ZANTH_CONFIG_RECORD(Application, required("allow_log_payloads", &T::allow_log_payloads),
                    required("allow_payloads", &T::allow_payloads), required("api_key", &T::api_key),
                    required("app_id", &T::app_id),
                    required("enable_json_body_inspection", &T::enable_json_body_inspection),
                    required<config::model::internal::json_kinds::BytesKind>("hmac_key", &T::hmac_key),
                    required("log_file_access", &T::log_file_access),
                    required("max_header_size", &T::max_header_size),
                    null_when_absent(optional("password_hmac_key", &T::password_hmac_key)),
                    required("reverse_proxy", &T::reverse_proxy),
                    required("reverse_proxy_ip_address_header", &T::reverse_proxy_ip_address_header),
                    required("session_identifiers", &T::session_identifiers));

ZANTH_CONFIG_RECORD(Applications, required("first", &T::first), required("rest", &T::rest));

ZANTH_CONFIG_RECORD(EndpointConfig, required("api_url", &T::api_url), required("input_url", &T::input_url),
                    required("js_agent_url", &T::js_agent_url), required("js_agent_api_url", &T::js_agent_api_url));

ZANTH_CONFIG_RECORD(LogConfig, required("destination", &T::destination), required("enabled", &T::enabled),
                    required("filename", &T::filename), required("max_file_size_mb", &T::max_file_size_mb),
                    required("level", &T::level),
                    null_when_absent(optional<config::model::internal::json_kinds::PathKind>("dir", &T::dir)));

ZANTH_CONFIG_RECORD(ProxyConfig, null_when_absent(optional("proxy_host", &T::proxy_host)),
                    null_when_absent(optional("proxy_password", &T::proxy_password)),
                    null_when_absent(optional("proxy_port", &T::proxy_port)),
                    null_when_absent(optional("proxy_username", &T::proxy_username)));

ZANTH_CONFIG_RECORD(JvmConfig,
                    required<config::model::internal::json_kinds::TextHashSetKind>(
                        "disabled_class_instrumentation", &T::disabled_class_instrumentation),
                    required("enable_event_sources", &T::enable_event_sources),
                    required("package_tracker_interval_ms", &T::package_tracker_interval_ms),
                    required("servlet_filter_diag", &T::servlet_filter_diag),
                    required("servlet_partial_pages", &T::servlet_partial_pages),
                    required("tomcat_specific_redirects", &T::tomcat_specific_redirects));

ZANTH_CONFIG_RECORD(RubyConfig, required("enable_policy_polling", &T::enable_policy_polling),
                    required("enable_event_manager", &T::enable_event_manager));
ZANTH_CONFIG_RECORD(PythonConfig, required("enable_event_manager", &T::enable_event_manager));
ZANTH_CONFIG_RECORD(NodeConfig, required("max_event_batch_size", &T::max_event_batch_size));
ZANTH_CONFIG_RECORD(DotNetConfig, required("iis_url_rewrite", &T::iis_url_rewrite));
ZANTH_CONFIG_RECORD(IisConfig, required("inspect_multipart_posts", &T::inspect_multipart_posts));

ZANTH_CONFIG_RECORD(
    AgentConfig, required("agent_type", &T::agent_type),
    required<config::model::internal::json_kinds::UuidKind>("agent_uuid", &T::agent_uuid),
    required("agent_version", &T::agent_version), required("applications", &T::applications),
    null_when_absent(optional<config::model::internal::json_kinds::PathKind>("cache_dir", &T::cache_dir)),
    required<config::model::internal::json_kinds::TextHashSetKind>("disabled_instrumentation",
                                                                   &T::disabled_instrumentation),
    required("enabled", &T::enabled), required("endpoint_config", &T::endpoint_config),
    required("host_identifier", &T::host_identifier), required("instrument", &T::instrument),
    required("log_config", &T::log_config), required("max_routes", &T::max_routes),
    required("policy_versions", &T::policy_versions), required("proxy_config", &T::proxy_config),
    null_when_absent(optional<config::model::internal::json_kinds::PathKind>("preload_policy_file_path",
                                                                             &T::preload_policy_file_path)),
    required("push_enablements", &T::push_enablements), required("update_policy", &T::update_policy),
    required("send_events", &T::send_events), required("send_mode", &T::send_mode),
    required("dotnet_config", &T::dotnet_config), required("iis_config", &T::iis_config),
    required("jvm_config", &T::jvm_config), required("node_config", &T::node_config),
    required("python_config", &T::python_config), required("ruby_config", &T::ruby_config));

#undef ZANTH_CONFIG_RECORD

}  // namespace zanthagent::json

namespace zanthagent::config::model::internal {

// Writes the configuration member by member in declaration order into any JSON writer (compact or
// indented text, or a value builder), secrets included.
template <class W>
void write_agent_config_object(W& w, const AgentConfig& config) {
    json::Decode<AgentConfig>::write(w, config);
}

}  // namespace zanthagent::config::model::internal
