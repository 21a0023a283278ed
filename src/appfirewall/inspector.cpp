/*
 * Compiles an application-firewall policy into the settings an inspection reads, and decides
 * whether a request falls under a sensor's exclusions. Building always starts from a fresh
 * inspector that keeps the switches; the compiled policy is filled in beside it and moved in last,
 * so the source inspector is left untouched. Ignore rules are compiled before the sensors, because
 * each sensor stores the numbers of the rules that switch it or its patterns off. Swapping the
 * pattern table keeps the compiled policy and only looks the pattern ids up again.
 */
#include "appfirewall/inspector.h"

#include <algorithm>

namespace zanthagent::appfirewall {

namespace {

using policies::appfirewall::RuleSensors;

// Numbers of the sensor rules whose `sensors` block passes the test, in list order.
template <class Test>
std::vector<std::uint32_t> rules_where(const ignore_rules::IgnoreRuleMatcher& rules, Test test) {
    std::vector<std::uint32_t> numbers;
    for (const auto& numbered : rules.sensor_rules()) {
        if (numbered.rule.sensors && test(*numbered.rule.sensors)) {
            // Keeps the number the rule carries, not its position in this loop.
            numbers.push_back(static_cast<std::uint32_t>(numbered.number));
        }
    }
    return numbers;
}

template <class Block>
NonPatternSensor<SizeSettings> size_sensor(const std::optional<Block>& block) {
    NonPatternSensor<SizeSettings> sensor;
    // An absent block leaves the settings empty, which is how a sensor stays off; a default
    // SizeSettings would instead be an active limit of 0 bytes.
    if (block) sensor.settings = SizeSettings{block->limit_bytes(), block->exclude_routes, block->exclude_url_paths};
    return sensor;
}

template <class Block>
NonPatternSensor<Block> copied(const std::optional<Block>& block) {
    return {block, {}};
}

}  // namespace

bool is_excluded(const std::optional<std::vector<Path>>& exclude_url_paths,
                 const std::optional<std::vector<std::string>>& exclude_routes, std::optional<std::string_view> path,
                 std::optional<std::string_view> method, std::optional<std::string_view> route_id) {
    using ignore_rules::policy_str_match;
    if (exclude_routes) {
        for (const auto& entry : *exclude_routes) {
            // With a route id the entry is the pattern. Without one, the second test swaps the
            // arguments: "null" becomes the pattern and the entry the text compared with it.
            if (route_id ? policy_str_match(entry, route_id)
                         : (policy_str_match(entry, std::nullopt) || policy_str_match("null", entry))) {
                return true;
            }
        }
    }
    if (exclude_url_paths) {
        for (const auto& entry : *exclude_url_paths) {
            // Method and path must match within the same entry; a method from one entry and a path
            // from another exclude nothing.
            if (policy_str_match(entry.method, method) && policy_str_match(entry.path, path)) return true;
        }
    }
    return false;
}

AppFirewallInspector::AppFirewallInspector(features::patterns::PatternMatcherPtr matcher,
                                           bool enable_json_body_inspection, bool allow_log_payloads,
                                           bool allow_payloads)
    : pattern_matcher_(std::move(matcher)),
      enable_json_body_inspection_(enable_json_body_inspection),
      allow_log_payloads_(allow_log_payloads),
      allow_payloads_(allow_payloads) {}

AppFirewallInspector AppFirewallInspector::with_new_policy(const policies::appfirewall::AppFirewallPolicy& policy) const {
    AppFirewallInspector next(pattern_matcher_, enable_json_body_inspection_, allow_log_payloads_, allow_payloads_);
    // Returns before any policy is set, so the current inspector's policy is dropped rather than
    // carried over.
    if (!policy.data || !policy.data->sensors) return next;
    const auto& sensors = *policy.data->sensors;
    const auto& options = policy.data->options;

    AppFirewallInspectorInner inner;
    inner.ignore_rules = ignore_rules::IgnoreRuleMatcher(sensors.ignore_rules);
    // Presence decides, not content: an ignore-rule list that is present but empty already turns
    // the legacy exclusions off.
    const bool legacy = !sensors.ignore_rules.has_value();
    // Holds pointers to the policy's optionals to avoid copying them, hence the double dereference
    // below. The order here becomes the order of the pattern sensors.
    const std::pair<DetectionPoint, const std::optional<policies::appfirewall::PatternSensorPolicy>*> order[] = {
        {DetectionPoint::Xss, &sensors.xss},   {DetectionPoint::Xxe, &sensors.xxe},
        {DetectionPoint::Sqli, &sensors.sqli}, {DetectionPoint::Cmdi, &sensors.cmdi},
        {DetectionPoint::Fpt, &sensors.fpt},   {DetectionPoint::Null, &sensors.nullbyte},
        {DetectionPoint::Retr, &sensors.retr},
    };
    for (const auto& [dp, sensor_policy] : order) {
        if (!*sensor_policy) continue;
        auto sensor = pattern_sensor::PatternSensor::new_(dp, **sensor_policy, inner.ignore_rules, legacy, *pattern_matcher_);
        (dp == DetectionPoint::Xxe ? inner.xml_body_sensors : inner.pattern_sensors).push_back(std::move(sensor));
    }
    // The redactor takes allow_payloads before allow_log_payloads, the reverse of the inspector's
    // constructor. Both are bool, so the compiler does not notice a swap.
    inner.payloads_redactor = payloads_redactor::PayloadsRedactor(
        options ? std::optional(options->payloads) : std::nullopt, allow_payloads_, allow_log_payloads_);
    inner.collect_full_uri = options && options->uri_options && options->uri_options->collect_full_uri;

    const auto& rules = inner.ignore_rules;
    inner.req_size = size_sensor(sensors.req_size);
    inner.req_size.ignoring_rules = rules_where(rules, [](const RuleSensors& s) { return s.req_size && s.req_size->ignored; });
    inner.resp_size = size_sensor(sensors.resp_size);
    inner.resp_size.ignoring_rules =
        rules_where(rules, [](const RuleSensors& s) { return s.resp_size && s.resp_size->ignored; });
    inner.resp_codes = copied(sensors.resp_codes);
    // A rule is listed as soon as it names one response code; the codes themselves are not stored
    // here.
    inner.resp_codes.ignoring_rules =
        rules_where(rules, [](const RuleSensors& s) { return s.resp_codes && !s.resp_codes->empty(); });
    inner.ua = copied(sensors.ua);
    inner.ua.ignoring_rules = rules_where(rules, [](const RuleSensors& s) { return s.ua.value_or(false); });
    inner.sql_errors = copied(sensors.errors);
    inner.sql_errors.ignoring_rules = rules_where(rules, [](const RuleSensors& s) { return s.errors && s.errors->sql; });
    // The same policy block feeds both error sensors, kept apart so that a rule can ignore SQL
    // errors and leave CSRF errors on, or the reverse.
    inner.csrf_errors = copied(sensors.errors);
    inner.csrf_errors.ignoring_rules =
        rules_where(rules, [](const RuleSensors& s) { return s.errors && s.errors->csrf; });
    if (sensors.database) {
        inner.database.settings = DatabaseSettings{sensors.database->large_result.limit, sensors.database->exclude_routes,
                                                   sensors.database->exclude_url_paths};
    }
    inner.database.ignoring_rules =
        rules_where(rules, [](const RuleSensors& s) { return s.database && s.database->ignored; });

    // The `rules` reference points into `inner`, so every rule list has to be built before this
    // move.
    next.inner_ = std::move(inner);
    return next;
}

AppFirewallInspector AppFirewallInspector::with_new_pattern_matcher(features::patterns::PatternMatcherPtr matcher) const {
    AppFirewallInspector next(std::move(matcher), enable_json_body_inspection_, allow_log_payloads_, allow_payloads_);
    if (inner_) {
        next.inner_ = *inner_;
        // Resolved patterns belong to the table they were looked up in, so both lists are resolved
        // again. The new table is read through `next`, since `matcher` was moved from above.
        for (auto* list : {&next.inner_->pattern_sensors, &next.inner_->xml_body_sensors}) {
            for (auto& sensor : *list) sensor = sensor.resolved_in(*next.pattern_matcher_);
        }
    }
    return next;
}

}  // namespace zanthagent::appfirewall
