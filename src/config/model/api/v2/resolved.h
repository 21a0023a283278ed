// The configuration after all layers were merged, in typed form: read from the merged JSON value
// (never from text), so errors carry no position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/model/api/v2/overrides.h"
#include "json/error.h"
#include "json/record.h"
#include "util/result.h"

namespace zanthagent::config::model::api::v2 {

// One resolved application; the keys and the application id have no built-in default, so they
// must come from the file, the environment or the caller.
struct ConfigApplicationApiV2 {
    // The initialisers in this struct only give members a defined value before reading; they are
    // not the built-in defaults. Members marked required in the Record below have to be supplied
    // by the merged value.
    bool allow_log_payloads = false;
    bool allow_payloads = false;
    std::string api_key;
    std::string app_id;
    bool enable_json_body_inspection = false;
    // May stay unset after the merge, unlike `api_key` and `app_id`, which are required. The same
    // holds for `password_hmac_key`.
    std::optional<std::string> hmac_key;
    bool log_file_access = false;
    // Wider than the 16-bit member of the layers, so any size a layer can carry, up to 65535,
    // fits.
    std::uint64_t max_header_size = 0;
    std::optional<std::string> password_hmac_key;
    bool reverse_proxy = false;
    std::string reverse_proxy_ip_address_header;
    std::vector<internal::SessionIdentifier> session_identifiers;

    bool operator==(const ConfigApplicationApiV2&) const = default;
};

// The resolved agent level: the 29 settings of the built-in defaults are required; `applications`
// is filled by the builder and never written.
struct ConfigApiV2 {
    std::string api_url;
    // The layers never write their own `applications`, so the merged agent-level value does not
    // bring the caller's list here. Each application is merged and read separately, through
    // read_config_app_api.
    std::vector<ConfigApplicationApiV2> applications;
    // Optional members here are those that no built-in default covers; code using them must handle
    // the unset case. The layer's `config_file_dir` has no counterpart in this struct.
    std::optional<std::string> cache_dir;
    bool demo_mode = false;
    // An empty set is a valid value and means that no name is listed; the member itself must still
    // be present in the merged value.
    TextSet disabled_instrumentation;
    bool enabled = false;
    std::optional<std::string> host_identifier;
    std::string input_url;
    bool instrument = false;
    std::string js_agent_api_url;
    std::string js_agent_url;
    // As with the other initialisers, File is only a starting value; the log destination is
    // required when reading.
    internal::LogDestination log_destination = internal::LogDestination::File;
    std::optional<std::string> log_dir;
    bool log_enabled = false;
    std::string log_filename;
    LogLevel log_level = LogLevel::Info;
    std::uint16_t log_file_max_size_mb = 0;
    std::uint16_t max_routes = 0;
    std::optional<std::string> preload_policy_filename;
    std::optional<std::string> preload_policy_file_dir;
    std::optional<std::string> proxy_host;
    std::optional<std::string> proxy_password;
    std::optional<std::uint16_t> proxy_port;
    std::optional<std::string> proxy_username;
    bool push_enablements = false;
    bool send_events = false;
    bool update_policy = false;
    bool iis_url_rewrite = false;
    bool inspect_multipart_posts = false;
    TextSet disabled_class_instrumentation;
    bool enable_event_sources = false;
    // Needs 32 bits: a 16-bit count of milliseconds would end at 65535, a little over a minute.
    std::uint32_t package_tracker_interval_ms = 0;
    bool servlet_filter_diag = false;
    bool servlet_partial_pages = false;
    bool tomcat_specific_redirects = false;
    bool enable_policy_polling = false;
    bool enable_event_manager = false;
    std::uint16_t max_event_batch_size = 0;
    bool server_header_off = false;

    // Compares `applications` too, although serialize leaves it out, so two configurations can
    // give the same JSON and still be unequal.
    bool operator==(const ConfigApiV2&) const = default;
};

// The logging subset of the merged agent-level value, read before anything else.
struct LogConfigApiV2 {
    // Names and types repeat those in ConfigApiV2 because both are read from the same merged
    // object; a change to a logging setting has to be made in both structs and both Records.
    internal::LogDestination log_destination = internal::LogDestination::File;
    std::optional<std::string> log_dir;
    bool log_enabled = false;
    std::string log_filename;
    LogLevel log_level = LogLevel::Info;
    std::uint16_t log_file_max_size_mb = 0;
};

// The result has no applications unless the merged value holds some, so the builder has to add
// them before the configuration is complete.
Result<ConfigApiV2, json::Error> read_config_api(const nlohmann::json& merged);
Result<ConfigApplicationApiV2, json::Error> read_config_app_api(const nlohmann::json& merged);
// Needs just five members to be present, so it can succeed on a merged value that read_config_api
// refuses, for instance one without `api_url`. That makes the logging settings available even when
// the full read fails.
Result<LogConfigApiV2, json::Error> read_log_config_api(const nlohmann::json& merged);

// The 29 required members always, the optional ones only when set, `applications` never.
nlohmann::json serialize(const ConfigApiV2& config);
// All 12 members; an unset key is written as null.
nlohmann::json serialize(const ConfigApplicationApiV2& app);

}  // namespace zanthagent::config::model::api::v2

namespace zanthagent::json {

// The strings are the JSON keys and must equal those in the layer's Record, since the merged
// object is built from the layers' keys. A key renamed on one side only would leave a required
// member missing.
template <>
struct Record<config::model::api::v2::ConfigApplicationApiV2> {
    using A = config::model::api::v2::ConfigApplicationApiV2;
    static constexpr std::string_view name = "ConfigApplicationApiV2";
    // Ten members are required. The two HMAC keys are optional on reading, and null_when_absent
    // keeps their keys in the output, so a written application has the same 12 keys whether or not
    // they are set.
    static constexpr auto fields = std::make_tuple(
        required("allow_log_payloads", &A::allow_log_payloads), required("allow_payloads", &A::allow_payloads),
        required("api_key", &A::api_key), required("app_id", &A::app_id),
        required("enable_json_body_inspection", &A::enable_json_body_inspection),
        null_when_absent(optional("hmac_key", &A::hmac_key)), required("log_file_access", &A::log_file_access),
        required("max_header_size", &A::max_header_size),
        null_when_absent(optional("password_hmac_key", &A::password_hmac_key)),
        required("reverse_proxy", &A::reverse_proxy),
        required("reverse_proxy_ip_address_header", &A::reverse_proxy_ip_address_header),
        required("session_identifiers", &A::session_identifiers));
};

// A setting added to the struct has to be added here as well, or it is neither read nor written
// and silently keeps its initialiser.
template <>
struct Record<config::model::api::v2::ConfigApiV2> {
    using C = config::model::api::v2::ConfigApiV2;
    static constexpr std::string_view name = "ConfigApiV2";
    // Holds 39 entries: 29 required, nine optional, and `applications`, which is defaulted so that
    // a merged value without it can still be read. Making a member required also means that some
    // layer must supply it, normally the built-in defaults.
    static constexpr auto fields = std::make_tuple(
        required("api_url", &C::api_url), never_written(defaulted("applications", &C::applications)),
        optional("cache_dir", &C::cache_dir), required("demo_mode", &C::demo_mode),
        required("disabled_instrumentation", &C::disabled_instrumentation), required("enabled", &C::enabled),
        optional("host_identifier", &C::host_identifier), required("input_url", &C::input_url),
        required("instrument", &C::instrument), required("js_agent_api_url", &C::js_agent_api_url),
        required("js_agent_url", &C::js_agent_url), required("log_destination", &C::log_destination),
        optional("log_dir", &C::log_dir), required("log_enabled", &C::log_enabled),
        required("log_filename", &C::log_filename), required("log_level", &C::log_level),
        required("log_file_max_size_mb", &C::log_file_max_size_mb), required("max_routes", &C::max_routes),
        optional("preload_policy_filename", &C::preload_policy_filename),
        optional("preload_policy_file_dir", &C::preload_policy_file_dir), optional("proxy_host", &C::proxy_host),
        optional("proxy_password", &C::proxy_password), optional("proxy_port", &C::proxy_port),
        optional("proxy_username", &C::proxy_username), required("push_enablements", &C::push_enablements),
        required("send_events", &C::send_events), required("update_policy", &C::update_policy),
        required("iis_url_rewrite", &C::iis_url_rewrite),
        required("inspect_multipart_posts", &C::inspect_multipart_posts),
        required("disabled_class_instrumentation", &C::disabled_class_instrumentation),
        required("enable_event_sources", &C::enable_event_sources),
        required("package_tracker_interval_ms", &C::package_tracker_interval_ms),
        required("servlet_filter_diag", &C::servlet_filter_diag),
        required("servlet_partial_pages", &C::servlet_partial_pages),
        required("tomcat_specific_redirects", &C::tomcat_specific_redirects),
        required("enable_policy_polling", &C::enable_policy_polling),
        required("enable_event_manager", &C::enable_event_manager),
        required("max_event_batch_size", &C::max_event_batch_size),
        required("server_header_off", &C::server_header_off));
};

// Used for reading only; no serialize is declared for this type. `log_dir` is the one optional
// entry, as in the full configuration, so its absence does not stop the logging settings from
// being read.
template <>
struct Record<config::model::api::v2::LogConfigApiV2> {
    using L = config::model::api::v2::LogConfigApiV2;
    static constexpr std::string_view name = "LogConfigApiV2";
    static constexpr auto fields = std::make_tuple(
        required("log_destination", &L::log_destination), optional("log_dir", &L::log_dir),
        required("log_enabled", &L::log_enabled), required("log_filename", &L::log_filename),
        required("log_level", &L::log_level), required("log_file_max_size_mb", &L::log_file_max_size_mb));
};

}  // namespace zanthagent::json
