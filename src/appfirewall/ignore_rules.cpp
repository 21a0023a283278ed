/*
 * Sorts policy ignore rules into lists by what they can switch off, and answers whether a rule
 * applies to a request or parameter. A rule's conditions split into a request part (destinations
 * and client address) and a location part, so callers can test the first once per request and the
 * second per parameter. Both parts must hold, and a condition that is absent or empty holds for
 * everything. Text conditions share one wildcard match, while route ids and response codes have
 * their own exact comparisons.
 */
#include "appfirewall/ignore_rules.h"

#include <algorithm>

namespace zanthagent::appfirewall::ignore_rules {

namespace {

// Changes A to Z only and ignores the locale, so bytes of multi-byte characters pass through
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

template <class T>
bool non_empty(const std::optional<std::vector<T>>& list) {
    return list && !list->empty();
}

// Empty lists count as no condition. Without this, a rule with a present but empty destinations
// block could match no request at all.
bool has_destinations(const Rule& rule) {
    return rule.destinations && (non_empty(rule.destinations->paths) || non_empty(rule.destinations->routes));
}

bool has_request_conditions(const Rule& rule) {
    return has_destinations(rule) || has_location_conditions(rule) || non_empty(rule.ips);
}

bool has_safe_patterns(const Rule& rule) { return non_empty(rule.safe_patterns); }

bool names_no_sensor(const Rule& rule) { return !rule.sensors || all_sensors_missing_or_empty(*rule.sensors); }

// The entry text "null" stands for an absent method. It matches when the request has none, and is
// refused when there is one, even if the method's text is "null". The entry "*" covers both cases.
bool path_entry_matches(const policies::appfirewall::Path& entry, const RequestFacts& request) {
    if (!policy_str_match(entry.path, request.path)) return false;
    if (!request.method) return entry.method == "*" || entry.method == "null";
    return entry.method != "null" && policy_str_match(entry.method, request.method);
}

// Routes compare exactly, with case and without wildcards. "null" stands for an absent or empty
// route id, so an entry "null" matches both, while an empty entry matches only a present, empty
// id.
bool route_entry_matches(const std::string& entry, std::optional<std::string_view> route_id) {
    if (!route_id) return entry == "null";
    if (route_id->empty()) return entry.empty() || entry == "null";
    return entry != "null" && entry == *route_id;
}

// Paths and routes are alternatives: one matching entry in either list is enough.
bool destinations_match(const Rule& rule, const RequestFacts& request) {
    if (!has_destinations(rule)) return true;
    const auto& d = *rule.destinations;
    if (d.paths) {
        for (const auto& entry : *d.paths) {
            if (path_entry_matches(entry, request)) return true;
        }
    }
    if (d.routes) {
        for (const auto& entry : *d.routes) {
            if (route_entry_matches(entry, request.route_id)) return true;
        }
    }
    return false;
}

bool ips_match(const Rule& rule, std::optional<std::string_view> remote_address) {
    if (!non_empty(rule.ips)) return true;
    return std::any_of(rule.ips->begin(), rule.ips->end(),
                       [&](const std::string& entry) { return policy_str_match(entry, remote_address); });
}

}  // namespace

bool policy_str_match(std::string_view pattern, std::optional<std::string_view> value) {
    if (pattern == "*") return true;
    if (!value) return false;
    if (!pattern.empty() && pattern.back() == '*') {
        std::string_view prefix = pattern.substr(0, pattern.size() - 1);
        return value->size() >= prefix.size() && equal_ascii_nocase(value->substr(0, prefix.size()), prefix);
    }
    if (!pattern.empty() && pattern.front() == '*') {
        std::string_view suffix = pattern.substr(1);
        if (value->size() >= suffix.size()) {
            return equal_ascii_nocase(value->substr(value->size() - suffix.size()), suffix);
        }
    }
    return equal_ascii_nocase(*value, pattern);
}

bool all_sensors_missing_or_empty(const RuleSensors& s) {
    // An absent list and an empty list mean the same here, as do an absent flag and one set to
    // false.
    auto empty = [](const std::optional<std::vector<std::string>>& list) { return !list || list->empty(); };
    return empty(s.xss) && empty(s.sqli) && empty(s.fpt) && empty(s.cmdi) && empty(s.nullbyte) && empty(s.retr) &&
           empty(s.resp_codes) && (!s.req_size || !s.req_size->ignored) && (!s.resp_size || !s.resp_size->ignored) &&
           (!s.errors || (!s.errors->sql && !s.errors->csrf)) && (!s.ua || !*s.ua) && !s.database;
}

bool has_location_conditions(const Rule& rule) {
    if (!rule.locations) return false;
    const auto& l = *rule.locations;
    return non_empty(l.header) || non_empty(l.query) || non_empty(l.cookie) || non_empty(l.body);
}

bool matches_request_part(const Rule& rule, const RequestFacts& request) {
    return destinations_match(rule, request) && ips_match(rule, request.remote_address);
}

bool matches_location_part(const Rule& rule, std::optional<ParamLocation> location,
                           std::optional<std::string_view> name) {
    if (!has_location_conditions(rule)) return true;
    // A rule with location conditions needs a parameter to apply to, so it does not match when the
    // question is about the request as a whole.
    if (!location) return false;
    const auto& l = *rule.locations;
    const std::optional<std::vector<std::string>>* list = nullptr;
    switch (*location) {
        case ParamLocation::Header: list = &l.header; break;
        case ParamLocation::Form: list = &l.body; break;
        case ParamLocation::Query: list = &l.query; break;
        case ParamLocation::Cookie: list = &l.cookie; break;
        // Locations without a list in the policy, such as path parameters, cannot satisfy a rule
        // that has location conditions.
        default: return false;
    }
    if (!*list) return false;
    // An absent name matches only the entry "*".
    return std::any_of((*list)->begin(), (*list)->end(),
                       [&](const std::string& entry) { return policy_str_match(entry, name); });
}

bool matches_rule_request_conditions(const Rule& rule, std::optional<std::string_view> method,
                                     std::optional<std::string_view> path, std::optional<std::string_view> route_id,
                                     std::optional<ParamLocation> location, std::optional<std::string_view> name,
                                     std::optional<std::string_view> remote_address) {
    return matches_request_part(rule, {method, path, route_id, remote_address}) &&
           matches_location_part(rule, location, name);
}

IgnoreRuleMatcher::IgnoreRuleMatcher(const std::optional<Rules>& rules) {
    if (!rules) return;
    for (const Rule& rule : *rules) {
        if (!has_request_conditions(rule)) {
            // Without conditions a rule would apply to every request, so it is kept only if it
            // does something specific. When a sensors block is present it alone decides: an empty
            // block drops the rule even if it has safe patterns.
            const bool effect = rule.sensors ? !all_sensors_missing_or_empty(*rule.sensors) : has_safe_patterns(rule);
            if (!effect) continue;
        }
        // Each kept rule lands in exactly one list. Safe patterns take precedence over named
        // sensors, so a rule with both is not numbered as a sensor rule.
        if (names_no_sensor(rule) && !has_safe_patterns(rule)) {
            (has_location_conditions(rule) ? parameter_rules_ : request_rules_).push_back(rule);
        } else if (has_safe_patterns(rule)) {
            safe_pattern_rules_.push_back(rule);
        } else {
            // The number is the list size before the push, which keeps it equal to the rule's
            // position. Rule sets are sized by the list's length and depend on this.
            sensor_rules_.push_back({sensor_rules_.size(), rule});
        }
    }
}

// The caller passes the rules that already matched the request; this only looks for the code in
// their lists. Entries are exact texts apart from a lone "*", so "4*" would not work as a prefix.
bool IgnoreRuleMatcher::rules_ignore_response_code(const RuleSet& matching, DetectionPoint dp) const {
    const std::string_view code = detection_point::code(dp);
    for (const auto& numbered : sensor_rules_) {
        if (!matching.test(numbered.number)) continue;
        const auto& sensors = numbered.rule.sensors;
        if (!sensors || !sensors->resp_codes) continue;
        for (const auto& entry : *sensors->resp_codes) {
            if (entry == "*" || entry == code) return true;
        }
    }
    return false;
}

}  // namespace zanthagent::appfirewall::ignore_rules
