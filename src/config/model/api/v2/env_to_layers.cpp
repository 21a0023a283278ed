// Environment documents into layers: boolean texts become booleans through parse_bool (named by
// the layer property), legacy members move to their current names, everything else carries over.
#include "config/model/api/v2/env_documents.h"
#include "config/model/api/v2/overrides.h"
#include "config/parse_bool.h"

namespace zanthagent::config::model::api::v2 {

namespace {

// Parses booleans one by one and keeps the first failure; later ones are not looked at.
class BoolParser {
public:
    // Parses one boolean text into `out`, which is written only on success. An unset text is still
    // handed to parse_bool, as nullopt, so the outcome for an absent variable is decided there and
    // not here.
    void operator()(std::string_view property, const std::optional<std::string>& text, std::optional<bool>& out) {
        // After a failure the remaining calls do nothing, which lets a caller run its whole list
        // and check error() once at the end.
        if (error_) return;
        // The view points into the caller's string, so it is valid only while the environment
        // document still holds that text.
        auto r = builder::parse_bool(property, text ? std::optional<std::string_view>(*text) : std::nullopt);
        if (r) {
            out = *r;
        } else {
            error_ = std::move(r.error());
        }
    }
    // Gives a mutable reference so that the caller can move the error out. It has to be checked
    // after the last parse call and before the layer is returned, since a failed parse leaves its
    // member absent without any other sign.
    std::optional<error::AgentConfigError>& error() { return error_; }

private:
    std::optional<error::AgentConfigError> error_;
};

}  // namespace

// Takes the document by value so that its strings can be moved into the layer. `applications`,
// `config_file_dir`, `disabled_instrumentation` and `disabled_class_instrumentation` have no
// environment variable and stay absent.
Result<ConfigApiV2Overrides, error::AgentConfigError> ConfigApiV2Overrides::try_from_env(ConfigApiV2Env env) {
    ConfigApiV2Overrides o;
    BoolParser parse;
    // The order of these calls decides which error is reported: if both demo_mode and send_events
    // are refused, the error is the one for demo_mode.
    parse("demo_mode", env.demo_mode, o.demo_mode);
    parse("enabled", env.enabled, o.enabled);
    parse("instrument", env.instrument, o.instrument);
    parse("log_enabled", env.log_enabled, o.log_enabled);
    parse("push_enablements", env.push_enablements, o.push_enablements);
    parse("update_policy", env.update_policy, o.update_policy);
    parse("iis_url_rewrite", env.iis_url_rewrite, o.iis_url_rewrite);
    parse("inspect_multipart_posts", env.inspect_multipart_posts, o.inspect_multipart_posts);
    parse("enable_event_sources", env.enable_event_sources, o.enable_event_sources);
    parse("servlet_filter_diag", env.servlet_filter_diag, o.servlet_filter_diag);
    parse("servlet_partial_pages", env.servlet_partial_pages, o.servlet_partial_pages);
    parse("tomcat_specific_redirects", env.tomcat_specific_redirects, o.tomcat_specific_redirects);
    parse("enable_policy_polling", env.enable_policy_polling, o.enable_policy_polling);
    parse("enable_event_manager", env.enable_event_manager, o.enable_event_manager);
    parse("send_events", env.send_events, o.send_events);
    parse("server_header_off", env.server_header_off, o.server_header_off);
    // Leaves before any text is moved; the partly filled layer is dropped, so a caller gets either
    // a complete layer or an error.
    if (parse.error()) return Err{std::move(*parse.error())};

    o.api_url = std::move(env.api_url);
    o.cache_dir = std::move(env.cache_dir);
    o.host_identifier = std::move(env.host_identifier);
    o.input_url = std::move(env.input_url);
    o.js_agent_api_url = std::move(env.js_agent_api_url);
    o.js_agent_url = std::move(env.js_agent_url);
    // Typed members were already parsed when the variables were read, so they are copied as they
    // are and cannot fail here.
    o.log_destination = env.log_destination;
    o.log_dir = std::move(env.log_dir);
    o.log_file_max_size_mb = env.log_file_max_size_mb;
    o.log_filename = std::move(env.log_filename);
    o.log_level = env.log_level;
    o.max_routes = env.max_routes;
    o.preload_policy_filename = std::move(env.preload_policy_filename);
    o.preload_policy_file_dir = std::move(env.preload_policy_file_dir);
    o.proxy_host = std::move(env.proxy_host);
    o.proxy_password = std::move(env.proxy_password);
    o.proxy_port = env.proxy_port;
    o.proxy_username = std::move(env.proxy_username);
    o.package_tracker_interval_ms = env.package_tracker_interval_ms;
    o.max_event_batch_size = env.max_event_batch_size;
    return o;
}

// Legacy names end here: the layer has only current ones, so it can be merged like any other. A
// refused `demomode` text is parsed under the property "demo_mode", not under the legacy name.
Result<ConfigApiV2Overrides, error::AgentConfigError> ConfigApiV2Overrides::try_from_legacy_env(
    ConfigApiV2LegacyEnv env) {
    ConfigApiV2Overrides o;
    BoolParser parse;
    parse("demo_mode", env.demomode, o.demo_mode);
    parse("servlet_filter_diag", env.jvmagent_servlet_filter_diag, o.servlet_filter_diag);
    if (parse.error()) return Err{std::move(*parse.error())};
    o.api_url = std::move(env.api_url);
    // Only the name changes, not the number: a legacy size of 20 becomes a `log_file_max_size_mb`
    // of 20.
    o.log_file_max_size_mb = env.agent_log_file_size;
    o.max_event_batch_size = env.event_size_batch_limit;
    return o;
}

// Works like the agent-level conversion: booleans first, then the moves. `session_identifiers` has
// no variable and stays absent.
Result<ConfigApplicationApiV2Overrides, error::AgentConfigError> ConfigApplicationApiV2Overrides::try_from_env(
    ConfigApplicationApiV2Env env) {
    ConfigApplicationApiV2Overrides o;
    BoolParser parse;
    parse("allow_log_payloads", env.allow_log_payloads, o.allow_log_payloads);
    parse("allow_payloads", env.allow_payloads, o.allow_payloads);
    parse("enable_json_body_inspection", env.enable_json_body_inspection, o.enable_json_body_inspection);
    parse("log_file_access", env.log_file_access, o.log_file_access);
    parse("reverse_proxy", env.reverse_proxy, o.reverse_proxy);
    if (parse.error()) return Err{std::move(*parse.error())};
    o.api_key = std::move(env.api_key);
    o.app_id = std::move(env.app_id);
    o.hmac_key = std::move(env.hmac_key);
    o.password_hmac_key = std::move(env.password_hmac_key);
    o.reverse_proxy_ip_address_header = std::move(env.reverse_proxy_ip_address_header);
    o.max_header_size = env.max_header_size;
    return o;
}

// Fills at most four members. `agent_inspect_json_posts` is the only boolean text among them, so
// it is the only one that can make this conversion fail.
Result<ConfigApplicationApiV2Overrides, error::AgentConfigError> ConfigApplicationApiV2Overrides::try_from_legacy_env(
    ConfigApplicationApiV2LegacyEnv env) {
    ConfigApplicationApiV2Overrides o;
    BoolParser parse;
    parse("enable_json_body_inspection", env.agent_inspect_json_posts, o.enable_json_body_inspection);
    if (parse.error()) return Err{std::move(*parse.error())};
    o.hmac_key = std::move(env.hmac_key);
    o.password_hmac_key = std::move(env.password_hmac_key);
    o.max_header_size = env.max_http_header_size;
    return o;
}

}  // namespace zanthagent::config::model::api::v2
