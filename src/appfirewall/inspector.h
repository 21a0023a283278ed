// The compiled application-firewall policy: pattern sensors, the non-pattern sensors with their
// exclusions, the ignore rules, the payload rules, and the application's switches. An inspector is
// immutable; a policy update or a new pattern table builds a new one from the current one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "appfirewall/detection.h"
#include "appfirewall/ignore_rules.h"
#include "appfirewall/payloads_redactor.h"
#include "appfirewall/pattern_sensor.h"
#include "appfirewall/request_view.h"
#include "exports/models/request_response.h"
#include "features/patterns/pattern_matcher.h"
#include "policies/appfirewall.h"

namespace zanthagent::appfirewall {

using policies::appfirewall::Path;

// A sensor that is not driven by patterns; without settings it never detects.
template <class Settings>
struct NonPatternSensor {
    std::optional<Settings> settings;
    // Numbers of the sensor rules that switch this sensor off.
    std::vector<std::uint32_t> ignoring_rules;
};

// Request or response size: `limit` in bytes.
struct SizeSettings {
    std::uint64_t limit = 0;
    std::optional<std::vector<std::string>> exclude_routes;
    std::optional<std::vector<Path>> exclude_url_paths;
};

// Database result size: `limit` in rows.
struct DatabaseSettings {
    std::uint32_t limit = 0;
    std::optional<std::vector<std::string>> exclude_routes;
    std::optional<std::vector<Path>> exclude_url_paths;
};

using RespCodeSettings = policies::appfirewall::RespCodes;
using UserAgentSettings = policies::appfirewall::UserAgent;
using ErrorSettings = policies::appfirewall::Errors;

// Whether a sensor's exclusions keep it away from this request: a route-id pattern matching the
// route id (a request without one is excluded by "*" or "null" in any case), or a method-and-path
// entry matching the request.
bool is_excluded(const std::optional<std::vector<Path>>& exclude_url_paths,
                 const std::optional<std::vector<std::string>>& exclude_routes, std::optional<std::string_view> path,
                 std::optional<std::string_view> method, std::optional<std::string_view> route_id);

struct AppFirewallInspectorInner {
    // Applied to request values, in the order xss, sqli, cmdi, fpt, null, retr.
    std::vector<pattern_sensor::PatternSensor> pattern_sensors;
    // Applied to XML request bodies: the xxe sensor when present.
    std::vector<pattern_sensor::PatternSensor> xml_body_sensors;
    NonPatternSensor<SizeSettings> req_size;
    NonPatternSensor<SizeSettings> resp_size;
    NonPatternSensor<RespCodeSettings> resp_codes;
    NonPatternSensor<UserAgentSettings> ua;
    NonPatternSensor<ErrorSettings> sql_errors;
    NonPatternSensor<ErrorSettings> csrf_errors;
    NonPatternSensor<DatabaseSettings> database;
    payloads_redactor::PayloadsRedactor payloads_redactor;
    ignore_rules::IgnoreRuleMatcher ignore_rules;
    bool collect_full_uri = false;
};

class AppFirewallInspector {
public:
    // Without policy: inspection finds nothing. The three switches are the application's and never
    // change for the life of the agent.
    AppFirewallInspector(features::patterns::PatternMatcherPtr matcher, bool enable_json_body_inspection,
                         bool allow_log_payloads, bool allow_payloads);
    static AppFirewallInspector new_(features::patterns::PatternMatcherPtr matcher, bool enable_json_body_inspection,
                                     bool allow_log_payloads, bool allow_payloads) {
        return {std::move(matcher), enable_json_body_inspection, allow_log_payloads, allow_payloads};
    }

    // A new inspector for the policy, with this one's pattern table and switches. A policy without
    // sensors gives an inspector without policy.
    AppFirewallInspector with_new_policy(const policies::appfirewall::AppFirewallPolicy& policy) const;
    // A copy that tests patterns with another table.
    AppFirewallInspector with_new_pattern_matcher(features::patterns::PatternMatcherPtr matcher) const;

    // The detections of one queued request/response, in the fixed order: parameter values,
    // response code, user agent, request size, response size, XML body, JSON body. Every pattern
    // query of the inspection is charged to `match_budget`, when given.
    Detections inspect_req_rsp(const RequestView& request, regex::MatchBudget* match_budget = nullptr) const;
    template <class Record>
    Detections inspect_req_rsp(const Record& record, regex::MatchBudget* match_budget = nullptr) const {
        return inspect_req_rsp(view_of(record), match_budget);
    }

    // The error and database sensors on the document the host sent: SQL exceptions, then the CSRF
    // exception, then database result sizes.
    Detections evaluate_errors_and_database_sensor(const exports::ffi::RequestResponseFfi& document) const;
    Detections evaluate_errors_and_database_sensor(const exports::jni::ErrorsAndDatabaseSensorInputJni& document) const;

    bool has_policy() const { return inner_.has_value(); }
    const std::optional<AppFirewallInspectorInner>& inner() const { return inner_; }
    const features::patterns::PatternMatcherPtr& pattern_matcher() const { return pattern_matcher_; }
    bool enable_json_body_inspection() const { return enable_json_body_inspection_; }
    bool allow_log_payloads() const { return allow_log_payloads_; }
    bool allow_payloads() const { return allow_payloads_; }

private:
    std::optional<AppFirewallInspectorInner> inner_;
    features::patterns::PatternMatcherPtr pattern_matcher_;
    bool enable_json_body_inspection_ = false;
    bool allow_log_payloads_ = false;
    bool allow_payloads_ = false;
};

}  // namespace zanthagent::appfirewall
