/*
 * Builds a pattern sensor from its policy and evaluates single values against it. Building folds
 * the location exclusions into a bit mask and gives each pattern its resolved form plus the
 * numbers of the rules that ignore it. Evaluation then only needs the set of rules matching the
 * request: it tests the exclusions first and queries the patterns last, in policy order, until one
 * matches.
 */
#include "appfirewall/pattern_sensor.h"

#include <algorithm>

namespace zanthagent::appfirewall::pattern_sensor {

namespace {

using policies::appfirewall::RuleSensors;

// The rule's per-pattern list for a sensor; none for sensors without one (xxe and the
// non-pattern sensors).
const std::optional<std::vector<std::string>>* per_pattern_list(const RuleSensors& s, DetectionPoint dp) {
    switch (dp) {
        case DetectionPoint::Xss: return &s.xss;
        case DetectionPoint::Sqli: return &s.sqli;
        case DetectionPoint::Fpt: return &s.fpt;
        case DetectionPoint::Cmdi: return &s.cmdi;
        case DetectionPoint::Null: return &s.nullbyte;
        case DetectionPoint::Retr: return &s.retr;
        default: return nullptr;
    }
}

// The location fixed out of each sensor whatever the policy says.
std::optional<ParamLocation> fixed_exclusion(DetectionPoint dp) {
    switch (dp) {
        case DetectionPoint::Cmdi:
        case DetectionPoint::Fpt:
        case DetectionPoint::Null: return ParamLocation::Cookie;
        case DetectionPoint::Retr: return ParamLocation::Form;
        default: return std::nullopt;
    }
}

}  // namespace

PatternSensor PatternSensor::new_(DetectionPoint dp, const policies::appfirewall::PatternSensorPolicy& policy,
                                  const ignore_rules::IgnoreRuleMatcher& rules, bool apply_legacy_exclusions,
                                  const features::patterns::PatternMatcher& matcher) {
    PatternSensor s;
    s.detection_point_ = dp;
    if (apply_legacy_exclusions) {
        // Excluding forms covers query parameters as well as form fields.
        if (policy.exclude_forms.value_or(false)) s.excluded_locations_ |= bit(ParamLocation::Form) | bit(ParamLocation::Query);
        if (policy.exclude_headers.value_or(false)) s.excluded_locations_ |= bit(ParamLocation::Header);
        if (policy.exclude_cookies.value_or(false)) s.excluded_locations_ |= bit(ParamLocation::Cookie);
        s.exclude_routes_ = policy.exclude_routes;
        if (policy.exclusions) {
            s.exclusions_.emplace();
            for (const auto& [name, locations] : *policy.exclusions) {
                // An unknown location name adds no bit. For example, "form" with "cookie" gives
                // the Query, Form and Cookie bits.
                std::uint8_t bits = 0;
                for (const auto& l : locations) {
                    if (l == "header") bits |= bit(ParamLocation::Header);
                    else if (l == "cookie") bits |= bit(ParamLocation::Cookie);
                    else if (l == "form") bits |= bit(ParamLocation::Query) | bit(ParamLocation::Form);
                    else if (l == "*") bits |= bit(ParamLocation::Any);
                }
                s.exclusions_->insert_or_assign(name, bits);
            }
        }
    }
    // Added after the legacy block and outside its condition, so it holds with or without ignore
    // rules.
    if (auto fixed = fixed_exclusion(dp)) s.excluded_locations_ |= bit(*fixed);
    // Unlike the exclusions above, URL paths are taken even when the policy has ignore rules.
    s.exclude_url_paths_ = policy.exclude_url_paths;
    if (policy.dynamic_patterns) {
        for (const auto& id : *policy.dynamic_patterns) {
            PatternEntry entry{id, {}, matcher.resolve(id)};
            for (const auto& numbered : rules.sensor_rules()) {
                if (!numbered.rule.sensors) continue;
                const auto* list = per_pattern_list(*numbered.rule.sensors, dp);
                if (list == nullptr || !*list) continue;
                // The star covers each pattern of the sensor: a rule numbered 3 with ["*"] for
                // sqli puts 3 on every sqli entry. An empty list matches no pattern.
                if (std::any_of((*list)->begin(), (*list)->end(),
                                [&](const std::string& p) { return p == "*" || p == id; })) {
                    entry.ignoring_rules.push_back(static_cast<std::uint32_t>(numbered.number));
                }
            }
            s.patterns_.push_back(std::move(entry));
        }
    }
    return s;
}

PatternSensor PatternSensor::resolved_in(const features::patterns::PatternMatcher& matcher) const {
    PatternSensor copy = *this;
    // Only the lookup result changes; ids, rule numbers and exclusions stay as copied.
    for (auto& entry : copy.patterns_) entry.resolved = matcher.resolve(entry.pattern_id);
    return copy;
}

std::optional<SensorAnswer> PatternSensor::evaluate(const features::patterns::PatternMatcher& matcher,
                                                    const Subject& subject,
                                                    const ignore_rules::RuleSet& matching,
                                                    regex::MatchBudget* budget) const {
    if ((excluded_locations_ & bit(subject.location)) != 0) return std::nullopt;
    if (subject.location == ParamLocation::Form && detection_point_ == DetectionPoint::Retr) return std::nullopt;
    if (exclude_routes_) {
        // A value without a route id is looked up as the literal "null". The comparison is exact,
        // with no wildcards, unlike the route test in is_excluded.
        const std::string_view route = subject.route_id.value_or("null");
        if (std::find(exclude_routes_->begin(), exclude_routes_->end(), route) != exclude_routes_->end()) {
            return std::nullopt;
        }
    }
    if (exclude_url_paths_) {
        for (const auto& entry : *exclude_url_paths_) {
            if (ignore_rules::policy_str_match(entry.path, subject.path) &&
                ignore_rules::policy_str_match(entry.method, subject.method)) {
                return std::nullopt;
            }
        }
    }
    // Nameless values cannot be excluded per parameter. The name is compared exactly, including
    // its case.
    if (exclusions_ && subject.name) {
        auto it = exclusions_->find(*subject.name);
        // The Any bit is tested beside the value's own location, because "*" is stored as that
        // single bit and not expanded into all locations.
        if (it != exclusions_->end() && (it->second & (bit(ParamLocation::Any) | bit(subject.location))) != 0) {
            return std::nullopt;
        }
    }
    for (const auto& entry : patterns_) {
        // Skipped before the query, so an ignored pattern costs none of the match budget.
        if (matching.intersects(entry.ignoring_rules)) continue;
        auto result = matcher.matches(entry.resolved, subject.value, budget);
        // The answer's pattern id is a view into this sensor's entry and must not outlive the
        // sensor.
        if (result.matched()) return SensorAnswer{entry.pattern_id, result};
    }
    return std::nullopt;
}

}  // namespace zanthagent::appfirewall::pattern_sensor
