// A pattern table, an application-firewall policy built from parts, and requests written as C
// request documents, for the inspector's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "appfirewall/inspector.h"
#include "exports/models/request_response.h"
#include "features/patterns/pattern_matcher.h"
#include "json/read.h"
#include "policies/appfirewall.h"
#include "policies/regex_policy.h"

namespace zanthagent::appfirewall::testing {

// The raw string holds JSON, so a doubled backslash reaches the regex engine as one. The zq- ids
// that sensors() names are not in this table, and the tests still expect them to match, so they do
// not come from it.
inline constexpr std::string_view kRegexPolicy = R"({"policy_id":"rx","version":1,"data":{"version":1,"patterns":[
  {"id":"p-xss","pattern":"<script"},
  {"id":"p-sqli","pattern":"union\\s+select"},
  {"id":"p-cmdi","pattern":";\\s*cat\\b"},
  {"id":"p-fpt","pattern":"\\.\\./"},
  {"id":"p-null","pattern":"%00"},
  {"id":"p-retr","pattern":"https?://"},
  {"id":"p-xxe","pattern":"<!ENTITY"},
  {"id":"p-xxe-system","pattern":"SYSTEM"},
  {"id":"p-trusted","pattern":"^trusted:"},
  {"id":"p-slow","pattern":"(a|aa)+$"}]}})";

// Every sensor, with the patterns above; a key given in `extra` is added to the sensors block.
inline std::string sensors(std::string_view extra = "") {
    // Size limits count units of 1024 bytes: a request limit of 10 lets 10240 bytes pass and
    // reports 10241. Where a zq- pattern is listed with another one, it is tried first, so it is
    // the one a detection names.
    std::string s = R"({
      "xss":{"dynamic_patterns":["zq-xss-li","p-xss"]},
      "sqli":{"dynamic_patterns":["zq-sqli-li","p-sqli"]},
      "cmdi":{"dynamic_patterns":["p-cmdi"]},
      "fpt":{"dynamic_patterns":["p-fpt"]},
      "nullbyte":{"dynamic_patterns":["p-null"]},
      "retr":{"dynamic_patterns":["p-retr"]},
      "xxe":{"dynamic_patterns":["p-xxe","p-xxe-system"]},
      "resp_codes":{"series_400_enabled":true,"series_500_enabled":true},
      "ua":{"empty_enabled":true},
      "req_size":{"limit":10},
      "resp_size":{"limit":20},
      "errors":{"sql_exception_enabled":true,"csrf_exception_enabled":true},
      "database":{"large_result":{"limit":100}})";
    // extra must be one or more complete members without a leading comma, since it is pasted in
    // before the closing brace.
    if (!extra.empty()) {
        s += ",";
        s += extra;
    }
    s += "}";
    return s;
}

inline constexpr std::string_view kOpenOptions =
    R"({"payloads":{"send_payloads":true,"log_payloads":true},"uri_options":{"collect_full_uri":true}})";

// An empty argument leaves its key out instead of writing an empty object, which lets tests build
// a policy with options only or sensors only.
inline std::string policy(const std::string& sensors_block, std::string_view options = kOpenOptions) {
    std::string data = "{";
    if (!options.empty()) data += "\"options\":" + std::string(options) + (sensors_block.empty() ? "" : ",");
    if (!sensors_block.empty()) data += "\"sensors\":" + sensors_block;
    data += "}";
    return R"({"policy_id":"as","version":3,"data":)" + data + "}";
}

// An inspector with its pattern table and policy already loaded. The table is installed before the
// policy, and each with_ call returns a new inspector that replaces the old one, so leaving out
// the assignment would change nothing.
struct Firewall {
    // allow_log is passed to the inspector ahead of allow_payloads, the reverse of the order here.
    explicit Firewall(const std::string& policy_text, bool json_body = true, bool allow_payloads = true,
                      bool allow_log = true)
        : holder(agent::logging::noop_logger()),
          inspector(holder.get_matcher(), json_body, allow_log, allow_payloads) {
        auto regex = json::from_slice<policies::regex::RegexPolicy>(kRegexPolicy);
        EXPECT_TRUE(regex.ok());
        holder.update_patterns(std::move(regex).value());
        inspector = inspector.with_new_pattern_matcher(holder.get_matcher());
        auto decoded = json::from_slice<policies::appfirewall::AppFirewallPolicy>(policy_text);
        EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error().message()) << "\n" << policy_text;
        if (decoded.ok()) inspector = inspector.with_new_policy(*decoded);
    }

    // A document that does not decode fails the test, so an expected empty result cannot pass by
    // accident. The budget is optional and lets a test read its counters afterwards.
    Detections inspect(std::string_view request, regex::MatchBudget* budget = nullptr) const {
        auto doc = json::from_slice<exports::ffi::RequestResponseFfi>(request);
        EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message()) << "\n" << request;
        return doc.ok() ? inspector.inspect_req_rsp(*doc, budget) : Detections{};
    }
    Detections sensors(std::string_view request) const {
        auto doc = json::from_slice<exports::ffi::RequestResponseFfi>(request);
        EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message());
        return doc.ok() ? inspector.evaluate_errors_and_database_sensor(*doc) : Detections{};
    }

    // Declared before inspector because members are initialised in this order and the inspector's
    // initialiser reads the holder.
    features::patterns::PatternMatcherHolder holder;
    AppFirewallInspector inspector;
};

// "dp" or "dp parameter pattern" per detection, in order.
inline std::vector<std::string> summary(const Detections& detections) {
    std::vector<std::string> out;
    for (const auto& d : detections) {
        std::string s = d.detection_point;
        if (d.parameter) s += " " + *d.parameter;
        if (d.pattern) s += " " + *d.pattern;
        out.push_back(s);
    }
    return out;
}

}  // namespace zanthagent::appfirewall::testing
