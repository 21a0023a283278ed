// One pattern sensor (cross-site scripting, XML external entities, SQL injection, command injection,
// file-path traversal, null byte, remote retrieval): its ordered pattern ids, the ignore rules that
// switch single patterns off, and the exclusions that keep it away from some values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appfirewall/detection_point.h"
#include "appfirewall/ignore_rules.h"
#include "features/patterns/pattern_matcher.h"
#include "policies/appfirewall.h"

namespace zanthagent::appfirewall::pattern_sensor {

struct PatternEntry {
    std::string pattern_id;
    // Numbers of the matcher's sensor rules that switch this pattern off for this sensor.
    std::vector<std::uint32_t> ignoring_rules;
    // The id looked up in the pattern table the inspector was compiled with.
    features::patterns::ResolvedPattern resolved;
};

// What a value gives the sensor to decide with.
struct Subject {
    std::optional<std::string_view> name;
    std::optional<std::string_view> route_id;
    std::optional<std::string_view> path;
    std::optional<std::string_view> method;
    std::string_view value;
    ParamLocation location = ParamLocation::Any;
};

struct SensorAnswer {
    std::string_view pattern_id;  // the sensor's own copy
    features::patterns::PatternMatchResult result;
};

class PatternSensor {
public:
    // Builds the sensor; the legacy exclusions (forms, cookies, headers, routes, per-parameter) are
    // taken only when `apply_legacy_exclusions` (the policy has no ignore rules). Pattern ids are
    // resolved in `matcher`.
    static PatternSensor new_(DetectionPoint dp, const policies::appfirewall::PatternSensorPolicy& policy,
                              const ignore_rules::IgnoreRuleMatcher& rules, bool apply_legacy_exclusions,
                              const features::patterns::PatternMatcher& matcher);

    // The first pattern that matches the value and that none of the `matching` sensor rules
    // switches off; nothing when an exclusion applies. `matcher` must be the one the sensor was
    // resolved with; its queries are charged to `budget`, when given.
    std::optional<SensorAnswer> evaluate(const features::patterns::PatternMatcher& matcher, const Subject& subject,
                                         const ignore_rules::RuleSet& matching,
                                         regex::MatchBudget* budget = nullptr) const;

    // A copy whose pattern ids are resolved in another table.
    PatternSensor resolved_in(const features::patterns::PatternMatcher& matcher) const;

    DetectionPoint detection_point() const { return detection_point_; }
    const std::vector<PatternEntry>& patterns() const { return patterns_; }

private:
    static constexpr std::uint8_t bit(ParamLocation l) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(l)); }

    std::vector<PatternEntry> patterns_;
    // One bit per ParamLocation.
    std::uint8_t excluded_locations_ = 0;
    std::optional<std::vector<std::string>> exclude_routes_;
    // Parameter name to location bits (the Any bit stands for every location).
    std::optional<std::map<std::string, std::uint8_t, std::less<>>> exclusions_;
    std::optional<std::vector<policies::appfirewall::Path>> exclude_url_paths_;
    DetectionPoint detection_point_ = DetectionPoint::Xss;
};

}  // namespace zanthagent::appfirewall::pattern_sensor
