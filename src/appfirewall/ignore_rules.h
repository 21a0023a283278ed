// Ignore rules of the application-firewall policy, sorted once per policy into four lists: rules
// that skip a whole request, rules that skip one parameter, rules whose safe patterns clear a value,
// and rules that switch single sensors or patterns off (numbered, so sensors can refer to them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "appfirewall/detection_point.h"
#include "policies/appfirewall.h"

namespace zanthagent::appfirewall::ignore_rules {

using policies::appfirewall::NumberedRule;
using policies::appfirewall::NumberedRules;
using policies::appfirewall::Rule;
using policies::appfirewall::Rules;
using policies::appfirewall::RuleSensors;

// The policy's wildcard text match: "*" matches anything (an absent value too); "x*" is a prefix
// test, "*x" a suffix test, anything else equality; ASCII letters compare without case, other bytes
// exactly. An absent value matches only "*".
bool policy_str_match(std::string_view pattern, std::optional<std::string_view> value);

// True when the block names no sensor (a present `database` block always names one).
bool all_sensors_missing_or_empty(const RuleSensors& sensors);

// The request values a rule's conditions are tested on.
struct RequestFacts {
    std::optional<std::string_view> method;
    std::optional<std::string_view> path;
    std::optional<std::string_view> route_id;
    std::optional<std::string_view> remote_address;
};

// Destinations and client-address conditions: the part of a rule that depends on the request alone.
bool matches_request_part(const Rule& rule, const RequestFacts& request);
// Location conditions: the part that depends on the parameter.
bool matches_location_part(const Rule& rule, std::optional<ParamLocation> location,
                           std::optional<std::string_view> name);
bool has_location_conditions(const Rule& rule);

// All of a rule's request conditions; a rule without conditions matches everything.
bool matches_rule_request_conditions(const Rule& rule, std::optional<std::string_view> method,
                                     std::optional<std::string_view> path, std::optional<std::string_view> route_id,
                                     std::optional<ParamLocation> location, std::optional<std::string_view> name,
                                     std::optional<std::string_view> remote_address);

// A set of rule positions within one list; no allocation for lists of up to 64 rules.
class RuleSet {
public:
    RuleSet() = default;
    explicit RuleSet(std::size_t size) {
        if (size > 64) large_.resize(size);
    }
    void set(std::size_t i) {
        if (large_.empty()) {
            small_ |= std::uint64_t{1} << i;
        } else {
            large_[i] = true;
        }
    }
    bool test(std::size_t i) const { return large_.empty() ? (i < 64 && ((small_ >> i) & 1) != 0) : i < large_.size() && large_[i]; }
    bool any() const {
        if (large_.empty()) return small_ != 0;
        for (bool b : large_) {
            if (b) return true;
        }
        return false;
    }
    // Whether one of the numbers is in the set.
    bool intersects(const std::vector<std::uint32_t>& numbers) const {
        for (auto n : numbers) {
            if (test(n)) return true;
        }
        return false;
    }

private:
    std::uint64_t small_ = 0;
    std::vector<bool> large_;
};

class IgnoreRuleMatcher {
public:
    IgnoreRuleMatcher() = default;
    // Sorts a copy of the rules; rules without conditions and without effect are dropped.
    explicit IgnoreRuleMatcher(const std::optional<Rules>& rules);

    const Rules& request_rules() const { return request_rules_; }
    const Rules& parameter_rules() const { return parameter_rules_; }
    const Rules& safe_pattern_rules() const { return safe_pattern_rules_; }
    // Numbered 0, 1, 2, ... in list order.
    const NumberedRules& sensor_rules() const { return sensor_rules_; }

    // Whether one of the given sensor rules switches this response-code detection off ("*" or the
    // detection point's code in its `resp_codes` list).
    bool rules_ignore_response_code(const RuleSet& matching, DetectionPoint dp) const;

private:
    Rules request_rules_;
    Rules parameter_rules_;
    Rules safe_pattern_rules_;
    NumberedRules sensor_rules_;
};

}  // namespace zanthagent::appfirewall::ignore_rules
