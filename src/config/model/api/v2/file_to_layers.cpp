// The version 1 configuration file into layers: renamed settings, logging options spread over the
// agent level, and the disabled-instrumentation set built from four file members.
#include "config/model/api/v1/config_api_v1.h"
#include "config/model/api/v2/overrides.h"

namespace zanthagent::config::model::api::v2 {

namespace {

// Names switched off by the file: entries of `enabled_instrumentations` set false, "axis2",
// "servlet_filter" and "intercept_requests" from their switches; absent when there is none.
std::optional<TextSet> disabled_instrumentation_of(const v1::ConfigApplicationApiV1& app) {
    // Being a set, it keeps a name once even when two sources give it, such as an "axis2" entry
    // set false together with `disable_axis2` set true.
    TextSet names;
    if (app.enabled_instrumentations) {
        for (const auto& [name, on] : *app.enabled_instrumentations) {
            // An entry set true adds nothing and also cancels nothing: "axis2" set true with
            // `disable_axis2` true still ends with "axis2" in the set.
            if (!on) names.insert(name);
        }
    }
    // Comparing an optional with a value is false when it is empty, so a switch missing from the
    // file disables nothing.
    if (app.disable_axis2 == true) names.insert("axis2");
    if (app.disable_servlet_filter_instrumentation == true) names.insert("servlet_filter");
    // This switch has the opposite sense, so an explicit false is needed. Writing
    // `!app.enable_intercept_requests` instead would test for absence and disable the name
    // whenever the file leaves the switch out.
    if (app.enable_intercept_requests == false) names.insert("intercept_requests");
    // An empty set would count as a set member and take part in the merge; nullopt leaves the
    // lower layer's value in place.
    if (names.empty()) return std::nullopt;
    return names;
}

}  // namespace

// Agent-level settings in the second and later applications are ignored. The empty check must come
// first because front() on an empty vector is undefined.
ConfigApiV2Overrides ConfigApiV2Overrides::from_config_file(v1::ConfigApiV1 file) {
    if (file.applications.empty()) return {};
    return from_file_app(std::move(file.applications.front()));
}

// Members without a source in the file stay absent: `applications`, `cache_dir`,
// `config_file_dir`, `preload_policy_file_dir`, `push_enablements`, `send_events` and
// `package_tracker_interval_ms`.
ConfigApiV2Overrides ConfigApiV2Overrides::from_file_app(v1::ConfigApplicationApiV1 app) {
    ConfigApiV2Overrides o;
    o.api_url = std::move(app.zanth_api_url);
    o.demo_mode = app.demomode;
    o.disabled_instrumentation = disabled_instrumentation_of(app);
    o.enabled = app.enabled;
    o.host_identifier = std::move(app.host_identifier);
    o.input_url = std::move(app.zanth_input_url);
    o.instrument = app.instrument_for_events;
    o.js_agent_api_url = std::move(app.js_agent_api_base_url);
    o.js_agent_url = std::move(app.js_agent_url);
    // Without this block five log members stay absent. `log_dir` is not among them, as it comes
    // from the application itself and is carried over either way.
    if (app.logging_options) {
        auto& logging = *app.logging_options;
        o.log_destination = logging.destination;
        o.log_enabled = logging.enabled;
        o.log_file_max_size_mb = logging.max_file_size_mb;
        o.log_filename = std::move(logging.filename);
        o.log_level = logging.level;
    }
    o.log_dir = std::move(app.log_dir);
    o.max_routes = app.max_routes;
    o.preload_policy_filename = std::move(app.preload_policy_filename);
    o.proxy_host = std::move(app.proxy_host);
    o.proxy_password = std::move(app.proxy_password);
    o.proxy_port = app.proxy_port;
    o.proxy_username = std::move(app.proxy_username);
    o.update_policy = app.fetch_policies_from_zanth;
    o.iis_url_rewrite = app.iis_url_rewrite;
    o.inspect_multipart_posts = app.inspect_multipart_posts;
    // An empty list in the file gives a present but empty set here, unlike
    // `disabled_instrumentation`, which becomes absent when no name is left. Repeated class names
    // collapse into one.
    if (app.do_not_instrument) {
        o.disabled_class_instrumentation.emplace(app.do_not_instrument->begin(), app.do_not_instrument->end());
    }
    o.enable_event_sources = app.enable_event_sources;
    o.servlet_filter_diag = app.jvmagent_servlet_filter_diag;
    o.servlet_partial_pages = app.servlet_partial_pages;
    o.tomcat_specific_redirects = app.tomcat_specific_redirects;
    o.enable_policy_polling = app.enable_policy_polling;
    o.enable_event_manager = app.enable_event_manager;
    o.max_event_batch_size = app.event_batch_size_limit;
    o.server_header_off = app.server_header_off;
    return o;
}

// Consumes its argument, as the agent-level conversion does, so a caller that needs both layers
// from one application must give each call its own copy. Several members change name on the way,
// such as `max_csp_header_bytes` to `max_header_size`.
ConfigApplicationApiV2Overrides ConfigApplicationApiV2Overrides::from_file_app(v1::ConfigApplicationApiV1 app) {
    ConfigApplicationApiV2Overrides o;
    o.allow_log_payloads = app.log_payloads;
    o.allow_payloads = app.allow_payloads;
    o.api_key = std::move(app.api_key);
    o.app_id = std::move(app.app_id);
    o.enable_json_body_inspection = app.inspect_json_posts;
    o.hmac_key = std::move(app.hmac_key);
    o.log_file_access = app.log_file_access;
    o.max_header_size = app.max_csp_header_bytes;
    o.password_hmac_key = std::move(app.password_hmac_key);
    o.reverse_proxy = app.reverse_proxy;
    o.reverse_proxy_ip_address_header = std::move(app.reverse_proxy_ip_address_header);
    o.session_identifiers = std::move(app.session_identifiers);
    return o;
}

}  // namespace zanthagent::config::model::api::v2
