/*
 * Keeps the default layers as JSON text and parses them with the readers for override documents,
 * so a default takes the same path as a configured value. A mistake in the text appears as an
 * error result at run time, not when compiling.
 */
#include "config/model/api/v2/defaults.h"

namespace zanthagent::config::model::api::v2 {

// Settings left out here, such as cache_dir, log_dir and the proxy members, stay unset unless a
// higher layer gives them.
const std::string_view AGENT_DEFAULTS_JSON = R"({
  "api_url": "https://api.zanthagent.io/api/v1",
  "demo_mode": false,
  "disabled_class_instrumentation": [],
  "disabled_instrumentation": [],
  "enable_event_manager": true,
  "enable_event_sources": false,
  "enable_policy_polling": true,
  "enabled": true,
  "iis_url_rewrite": false,
  "inspect_multipart_posts": false,
  "input_url": "https://input.zanthagent.io/api/v1",
  "instrument": true,
  "js_agent_api_url": "https://api.zanthagent.io/api/v1",
  "js_agent_url": "https://cdn.zanthagent.io/zanthagent.min.js",
  "log_destination": "file",
  "log_enabled": true,
  "log_file_max_size_mb": 1,
  "log_filename": "zanth.log",
  "log_level": "Info",
  "max_event_batch_size": 100,
  "max_routes": 10000,
  "package_tracker_interval_ms": 30000,
  "push_enablements": true,
  "send_events": true,
  "server_header_off": false,
  "servlet_filter_diag": false,
  "servlet_partial_pages": true,
  "tomcat_specific_redirects": false,
  "update_policy": true
}
)";

// session_identifiers is given as an empty list, not left out, so the merged object has the key
// even when no other layer sets it.
const std::string_view APP_DEFAULTS_JSON = R"({
  "allow_log_payloads": true,
  "allow_payloads": true,
  "enable_json_body_inspection": false,
  "log_file_access": false,
  "max_header_size": 10240,
  "reverse_proxy": true,
  "reverse_proxy_ip_address_header": "X-Forwarded-For",
  "session_identifiers": []
}
)";

Result<ConfigApiV2Overrides, json::Error> default_agent_overrides() { return read_agent_overrides(AGENT_DEFAULTS_JSON); }

Result<ConfigApplicationApiV2Overrides, json::Error> default_app_overrides() {
    return read_app_overrides(APP_DEFAULTS_JSON);
}

}  // namespace zanthagent::config::model::api::v2
