// The configuration file "zanth_agent.config", version 1 layout: a version number and a list of
// application blocks, each with optional logging options. Every application member is optional;
// JSON null reads as absent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/model/internal/log_destination.h"
#include "config/model/internal/log_level.h"
#include "config/model/internal/session_identifier.h"
#include "json/error.h"
#include "json/record.h"
#include "util/result.h"

namespace zanthagent::config::model::api::v1 {

// The bare name, without a directory.
inline constexpr std::string_view CONFIG_FILE_NAME = "zanth_agent.config";

// The logging block of one application. An unset member means that the file did not give it, which
// stays distinct from false, an empty text or 0. A member takes part in reading and writing
// through its row in Record<LoggingOptions> below, so a new one needs a row there as well.
struct LoggingOptions {
    std::optional<internal::LogDestination> destination;
    std::optional<bool> enabled;
    std::optional<std::string> filename;
    // Held as a parsed level and not as the file's text, so serialize writes the spelling that the
    // level type produces, whatever the file used.
    std::optional<agent::logging::Level> level;
    // Unsigned 16 bits, so 0 to 65535; 0 is a set value, not a missing one.
    std::optional<std::uint16_t> max_file_size_mb;

    // Compares member by member, and an unset optional differs from a set one: enabled unset is
    // not equal to enabled = false.
    bool operator==(const LoggingOptions&) const = default;
};

// One application's settings as the file gives them, with no defaults filled in. The members stand
// in the same order as the rows of the Record table below; keep both in step, since the written
// file is promised in declaration order.
struct ConfigApplicationApiV1 {
    std::optional<bool> allow_payloads;
    std::optional<std::string> api_key;
    std::optional<std::string> app_id;
    std::optional<bool> demomode;
    std::optional<bool> fetch_policies_from_zanth;
    std::optional<std::string> hmac_key;
    std::optional<std::string> host_identifier;
    std::optional<bool> inspect_json_posts;
    std::optional<std::string> js_agent_api_base_url;
    std::optional<std::string> js_agent_url;
    std::optional<std::string> log_dir;
    std::optional<bool> log_file_access;
    std::optional<bool> log_payloads;
    // There are two levels of absence: no block at all leaves this unset, while an empty block {}
    // sets it with the members inside unset. Test the outer optional before reading an inner one.
    std::optional<LoggingOptions> logging_options;
    std::optional<std::uint16_t> max_csp_header_bytes;
    std::optional<std::string> password_hmac_key;
    std::optional<std::string> preload_policy_filename;
    std::optional<std::string> proxy_host;
    std::optional<std::string> proxy_password;
    std::optional<std::uint16_t> proxy_port;
    std::optional<std::string> proxy_username;
    std::optional<bool> reverse_proxy;
    std::optional<std::string> reverse_proxy_ip_address_header;
    // Unset and empty differ: unset means that the file gave no list, empty that it gave [].
    std::optional<std::vector<internal::SessionIdentifier>> session_identifiers;
    std::optional<std::string> zanth_api_url;
    std::optional<std::string> zanth_input_url;
    std::optional<bool> iis_url_rewrite;
    std::optional<bool> inspect_multipart_posts;
    std::optional<std::uint16_t> max_routes;
    // Instrumentation name to switch; a name given twice keeps its last value.
    std::optional<std::map<std::string, bool>> enabled_instrumentations;
    std::optional<bool> enable_event_manager;
    std::optional<bool> disable_axis2;
    std::optional<bool> disable_servlet_filter_instrumentation;
    // Order and repeats kept.
    std::optional<std::vector<std::string>> do_not_instrument;
    std::optional<bool> enable_event_sources;
    std::optional<bool> enabled;
    // Also read under "enable_instrumentation"; always written under its own key.
    std::optional<bool> instrument_for_events;
    std::optional<bool> jvmagent_servlet_filter_diag;
    std::optional<bool> servlet_partial_pages;
    std::optional<bool> tomcat_specific_redirects;
    std::optional<bool> enable_policy_polling;
    std::optional<bool> enable_intercept_requests;
    std::optional<std::uint16_t> event_batch_size_limit;
    std::optional<bool> server_header_off;

    // Order counts for session_identifiers and do_not_instrument, so the same entries in another
    // order are unequal; enabled_instrumentations is a map sorted by name, so there the file's
    // order makes no difference.
    bool operator==(const ConfigApplicationApiV1&) const = default;
};

struct ConfigApiV1 {
    // Kept and written back; nothing interprets it.
    std::uint8_t version = 0;
    // Not optional: a file without this key gives an empty list, so a missing key and [] look the
    // same after reading.
    std::vector<ConfigApplicationApiV1> applications;

    // The version counts too: equal applications under versions 1 and 2 make unequal files.
    bool operator==(const ConfigApiV1&) const = default;
};

// Reads the whole file: exactly one JSON value with only white space around it.
Result<ConfigApiV1, json::Error> read_config_file(std::string_view bytes);

// The file text: two-space indentation, "version" then "applications", each application with its
// set members in declaration order, no final line break.
std::string serialize(const ConfigApiV1& file);

}  // namespace zanthagent::config::model::api::v1

namespace zanthagent::json {

// One table pairs each key with its member for both reading and writing, so the two directions
// change together.
template <>
struct Record<config::model::api::v1::LoggingOptions> {
    using L = config::model::api::v1::LoggingOptions;
    static constexpr std::string_view name = "LoggingOptions";
    // optional marks a key that may be missing. The member pointer carries the value's type, so
    // changing the member's type changes what the key accepts without an edit here.
    static constexpr auto fields = std::make_tuple(optional("destination", &L::destination),
                                                   optional("enabled", &L::enabled),
                                                   optional("filename", &L::filename), optional("level", &L::level),
                                                   optional("max_file_size_mb", &L::max_file_size_mb));
};

template <>
struct Record<config::model::api::v1::ConfigApplicationApiV1> {
    using A = config::model::api::v1::ConfigApplicationApiV1;
    static constexpr std::string_view name = "ConfigApplicationApiV1";
    // with_alias gives instrument_for_events a second key for reading: a file that says
    // enable_instrumentation fills the same member and is written back as instrument_for_events.
    static constexpr auto fields = std::make_tuple(
        optional("allow_payloads", &A::allow_payloads), optional("api_key", &A::api_key),
        optional("app_id", &A::app_id), optional("demomode", &A::demomode),
        optional("fetch_policies_from_zanth", &A::fetch_policies_from_zanth), optional("hmac_key", &A::hmac_key),
        optional("host_identifier", &A::host_identifier), optional("inspect_json_posts", &A::inspect_json_posts),
        optional("js_agent_api_base_url", &A::js_agent_api_base_url), optional("js_agent_url", &A::js_agent_url),
        optional("log_dir", &A::log_dir), optional("log_file_access", &A::log_file_access),
        optional("log_payloads", &A::log_payloads), optional("logging_options", &A::logging_options),
        optional("max_csp_header_bytes", &A::max_csp_header_bytes),
        optional("password_hmac_key", &A::password_hmac_key),
        optional("preload_policy_filename", &A::preload_policy_filename), optional("proxy_host", &A::proxy_host),
        optional("proxy_password", &A::proxy_password), optional("proxy_port", &A::proxy_port),
        optional("proxy_username", &A::proxy_username), optional("reverse_proxy", &A::reverse_proxy),
        optional("reverse_proxy_ip_address_header", &A::reverse_proxy_ip_address_header),
        optional("session_identifiers", &A::session_identifiers), optional("zanth_api_url", &A::zanth_api_url),
        optional("zanth_input_url", &A::zanth_input_url), optional("iis_url_rewrite", &A::iis_url_rewrite),
        optional("inspect_multipart_posts", &A::inspect_multipart_posts), optional("max_routes", &A::max_routes),
        optional("enabled_instrumentations", &A::enabled_instrumentations),
        optional("enable_event_manager", &A::enable_event_manager), optional("disable_axis2", &A::disable_axis2),
        optional("disable_servlet_filter_instrumentation", &A::disable_servlet_filter_instrumentation),
        optional("do_not_instrument", &A::do_not_instrument),
        optional("enable_event_sources", &A::enable_event_sources), optional("enabled", &A::enabled),
        with_alias(optional("instrument_for_events", &A::instrument_for_events), "enable_instrumentation"),
        optional("jvmagent_servlet_filter_diag", &A::jvmagent_servlet_filter_diag),
        optional("servlet_partial_pages", &A::servlet_partial_pages),
        optional("tomcat_specific_redirects", &A::tomcat_specific_redirects),
        optional("enable_policy_polling", &A::enable_policy_polling),
        optional("enable_intercept_requests", &A::enable_intercept_requests),
        optional("event_batch_size_limit", &A::event_batch_size_limit),
        optional("server_header_off", &A::server_header_off));
};

template <>
struct Record<config::model::api::v1::ConfigApiV1> {
    using C = config::model::api::v1::ConfigApiV1;
    static constexpr std::string_view name = "ConfigApiV1";
    // version must be present but applications may be missing: {"version": 1} reads as version 1
    // with no applications, while {"applications": []} is refused.
    static constexpr auto fields =
        std::make_tuple(required("version", &C::version), defaulted("applications", &C::applications));
};

}  // namespace zanthagent::json
