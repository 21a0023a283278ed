// Inspection of one queued request/response.
#include <algorithm>

#include "appfirewall/inspector.h"
#include "events/appsensor_builder.h"
#include "json/string_leaves.h"
#include "util/str.h"

namespace zanthagent::appfirewall {

namespace {

// Bytes of plain values (and of an XML body) inspected per exchange, and of leaves per JSON value.
constexpr std::uint64_t kBudget = 20000;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is lowered, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

// The first value of the first "content-type" header.
std::optional<std::string_view> content_type(const ParamList& headers) {
    // The length test makes this an equality check, since the prefix test alone would also accept
    // longer names. Later headers of the same name are not looked at.
    for (auto [name, value] : headers) {
        if (name.size() == 12 && starts_with_nocase(name, "content-type")) return value;
    }
    return std::nullopt;
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t limit) {
    // Below this line limit is less than the size, so reading the byte at that position is in
    // range. Bytes of the form 10xxxxxx continue a UTF-8 character: for "a" followed by a two-byte
    // character and a limit of 2, the cut moves back to 1 and leaves "a".
    if (text.size() <= limit) return text;
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
    return text.substr(0, limit);
}

// One call of inspect_req_rsp: the request's facts, the rules whose request part matched it
// (evaluated once), and the detections so far.
class Inspection {
public:
    // Evaluates the request part of the parameter, safe-pattern and sensor rules once, so that the
    // work per parameter is limited to location conditions. The inspector state, matcher and
    // request are held by reference and must outlive this object.
    Inspection(const AppFirewallInspectorInner& inner, const features::patterns::PatternMatcher& matcher,
               const RequestView& request, regex::MatchBudget* match_budget)
        : inner_(inner),
          matcher_(matcher),
          request_(request),
          match_budget_(match_budget),
          facts_{request.method, request.path, request.route_id, request.remote_address},
          parameter_rules_(matching(inner.ignore_rules.parameter_rules())),
          safe_rules_(matching(inner.ignore_rules.safe_pattern_rules())),
          sensor_rules_(matching_numbered(inner.ignore_rules.sensor_rules())) {}

    // Callable only on an expiring object because it moves the detections out. Parameters come
    // first, then the request-wide sensors, then the body, which gets whatever the parameters left
    // of the shared budget.
    Detections run() && {
        const auto& rules = inner_.ignore_rules;
        for (const auto& rule : rules.request_rules()) {
            if (ignore_rules::matches_request_part(rule, facts_) &&
                ignore_rules::matches_location_part(rule, std::nullopt, std::nullopt)) {
                return {};
            }
        }
        // The order matters: the lists draw on one budget, so large query or form values can use
        // it up before headers, cookies and path parameters are reached.
        const std::pair<const ParamList*, ParamLocation> lists[] = {
            {&request_.query_params, ParamLocation::Query}, {&request_.post_params, ParamLocation::Form},
            {&request_.headers, ParamLocation::Header},     {&request_.cookies, ParamLocation::Cookie},
            {&request_.path_params, ParamLocation::Uri},
        };
        for (const auto& [list, location] : lists) {
            for (auto [name, value] : *list) {
                // Skipped parameters are left out before any bytes are counted, so they cost no
                // budget.
                if (parameter_skipped(location, name)) continue;
                inspect_field(name, location, value, budget_);
            }
        }
        // With no location or name, rules that have location conditions drop out: a rule limited
        // to one header cannot switch off the response-code, user-agent or size sensors.
        const ignore_rules::RuleSet request_rules = sensor_rules_for(std::nullopt, std::nullopt);
        response_code(request_rules);
        user_agent(request_rules);
        size(inner_.req_size, request_.request_bytes_length, DetectionPoint::ReqSz, request_rules);
        size(inner_.resp_size, request_.response_bytes_length, DetectionPoint::RspSz, request_rules);
        bodies();
        return std::move(out_);
    }

private:
    // Positions in the set are list indexes, so the set is meaningful only together with the same
    // list, as the loops over parameter and safe-pattern rules use it.
    ignore_rules::RuleSet matching(const ignore_rules::Rules& rules) const {
        ignore_rules::RuleSet set(rules.size());
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (ignore_rules::matches_request_part(rules[i], facts_)) set.set(i);
        }
        return set;
    }
    // Uses the stored numbers instead of indexes, because the sensors' ignoring_rules lists refer
    // to rules by these numbers.
    ignore_rules::RuleSet matching_numbered(const ignore_rules::NumberedRules& rules) const {
        ignore_rules::RuleSet set(rules.size());
        for (const auto& numbered : rules) {
            if (ignore_rules::matches_request_part(numbered.rule, facts_)) set.set(numbered.number);
        }
        return set;
    }

    // Combines the stored request result with the location test; both must hold for the same rule.
    bool parameter_skipped(std::optional<ParamLocation> location, std::optional<std::string_view> name) const {
        const auto& rules = inner_.ignore_rules.parameter_rules();
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (parameter_rules_.test(i) && ignore_rules::matches_location_part(rules[i], location, name)) return true;
        }
        return false;
    }

    // True as soon as one safe pattern of an applicable rule matches the value. The value is then
    // exempt from all pattern sensors, not just from one.
    bool safe_cleared(ParamLocation location, std::optional<std::string_view> name, std::string_view value) const {
        const auto& rules = inner_.ignore_rules.safe_pattern_rules();
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (!safe_rules_.test(i) || !ignore_rules::matches_location_part(rules[i], location, name)) continue;
            // The dereference relies on the matcher placing only rules with a non-empty safe
            // pattern list in this list.
            for (const auto& id : *rules[i].safe_patterns) {
                if (matcher_.matches_pattern(id, value, match_budget_).matched()) return true;
            }
        }
        return false;
    }

    // Narrows the sensor rules that matched the request to those that also fit this parameter.
    // Sensors compare the result with their own ignoring_rules.
    ignore_rules::RuleSet sensor_rules_for(std::optional<ParamLocation> location,
                                           std::optional<std::string_view> name) const {
        const auto& rules = inner_.ignore_rules.sensor_rules();
        ignore_rules::RuleSet set(rules.size());
        for (const auto& numbered : rules) {
            if (sensor_rules_.test(numbered.number) &&
                ignore_rules::matches_location_part(numbered.rule, location, name)) {
                set.set(numbered.number);
            }
        }
        return set;
    }

    // Reports one pattern match. The value goes in together with the span of the match and the
    // policy's redactor, so the builder has what it needs to redact the payload.
    void detect(ParamLocation location, std::optional<std::string_view> name, std::string_view value,
                std::string_view pattern_id, const features::patterns::PatternMatchResult& result, DetectionPoint dp) {
        events::builders::AppSensorEventBuilder builder{request_};
        builder.location = location;
        if (name) builder.parameter = std::string(*name);
        builder.value = value;
        builder.pattern = std::string(pattern_id);
        builder.redactor = &inner_.payloads_redactor;
        builder.match_span = result.span();
        builder.detection_point = dp;
        builder.collect_full_uri = inner_.collect_full_uri;
        out_.push_back(std::move(builder).build_detection());
    }

    // Pattern sensors on one text value, within the given budget.
    void inspect_string(std::optional<std::string_view> name, ParamLocation location, std::string_view value,
                        std::uint64_t& budget) {
        // The check precedes the addition, so the value that crosses the limit is still inspected
        // whole. With 19,990 bytes used, a 50-byte value is inspected and brings the total to
        // 20,040; the next one is skipped.
        if (budget > kBudget) return;
        budget += value.size();
        // Comes after the budget is charged, so values cleared by a safe pattern still count
        // towards the limit.
        if (safe_cleared(location, name, value)) return;
        const ignore_rules::RuleSet rules = sensor_rules_for(location, name);
        const pattern_sensor::Subject subject{name, request_.route_id, request_.path, request_.method, value, location};
        for (const auto& sensor : inner_.pattern_sensors) {
            if (auto answer = sensor.evaluate(matcher_, subject, rules, match_budget_)) {
                detect(location, name, value, answer->pattern_id, answer->result, sensor.detection_point());
                // The first sensor to answer wins, so a value yields at most one detection and the
                // order of the sensors decides which.
                return;
            }
        }
    }

    // A value that reads as JSON is inspected leaf by leaf with a budget of its own: members by
    // name, and every value of a repeated name, in the order written.
    void inspect_field(std::optional<std::string_view> name, ParamLocation location, std::string_view value,
                       std::uint64_t& budget) {
        // A cheap first-byte test avoids parsing ordinary values. Text with leading white space
        // before the brace is therefore inspected as plain text.
        if (!value.empty() && (value.front() == '{' || value.front() == '[')) {
            if (auto leaves = json::string_leaves(value, name, json::MemberOrder::ByName)) {
                // Starts from zero for this value and is not added to the caller's budget, so a
                // large JSON parameter does not use up the share of the parameters after it.
                std::uint64_t leaves_budget = 0;
                for (const auto& leaf : *leaves) {
                    const std::optional<std::string_view> path = leaf.path;
                    // The caller tested the parameter's own name; here each leaf is tested by its
                    // path, so a rule can skip one member and leave the rest inspected.
                    if (parameter_skipped(location, path)) continue;
                    inspect_string(path, location, leaf.value, leaves_budget);
                }
                return;
            }
        }
        // Reached also when the value begins like JSON but yields no leaves, so malformed JSON is
        // still inspected as text.
        inspect_string(name, location, value, budget);
    }

    // Maps the status to a detection point before looking at ignore rules, because those rules can
    // name single codes.
    void response_code(const ignore_rules::RuleSet& request_rules) {
        const auto& sensor = inner_.resp_codes;
        if (!sensor.settings || !request_.status_code) return;
        const auto& s = *sensor.settings;
        if (is_excluded(s.exclude_url_paths, s.exclude_routes, request_.path, request_.method, request_.route_id)) return;
        const std::uint32_t code = *request_.status_code;
        std::optional<DetectionPoint> dp;
        // A series counts as off when its setting is absent. Codes 499 and 599 lie outside the
        // ranges; within them, 401, 403, 404 and 500 have detection points of their own, while 418
        // or 503 falls into the general one.
        if (code >= 400 && code <= 498 && s.series_400_enabled.value_or(false)) {
            dp = code == 401 ? DetectionPoint::S401
                 : code == 403 ? DetectionPoint::S403
                 : code == 404 ? DetectionPoint::S404
                               : DetectionPoint::S4xx;
        } else if (code >= 500 && code <= 598 && s.series_500_enabled.value_or(false)) {
            dp = code == 500 ? DetectionPoint::S500 : DetectionPoint::S5xx;
        }
        if (!dp) return;
        // A matching rule does not silence this sensor outright, unlike the others: its resp_codes
        // list must also cover this detection point. Only rules both matched by the request and
        // listed by the sensor are passed on: if rules 1 and 3 matched and the sensor lists 3 and
        // 5, only rule 3 is asked.
        if (request_rules.intersects(sensor.ignoring_rules)) {
            ignore_rules::RuleSet both(inner_.ignore_rules.sensor_rules().size());
            for (auto n : sensor.ignoring_rules) {
                if (request_rules.test(n)) both.set(n);
            }
            if (inner_.ignore_rules.rules_ignore_response_code(both, *dp)) return;
        }
        plain(*dp, std::nullopt);
    }

    void user_agent(const ignore_rules::RuleSet& request_rules) {
        const auto& sensor = inner_.ua;
        if (!sensor.settings || !sensor.settings->empty_enabled) return;
        const auto& s = *sensor.settings;
        if (is_excluded(s.exclude_url_paths, s.exclude_routes, request_.path, request_.method, request_.route_id)) return;
        if (request_rules.intersects(sensor.ignoring_rules)) return;
        // A missing header, an empty one and one made only of white space are treated alike.
        if (!request_.user_agent || util::str::trim_unicode_whitespace(*request_.user_agent).empty()) {
            plain(DetectionPoint::UaEmpty, std::nullopt);
        }
    }

    // Serves both the request and the response size. An unknown length is not reported, and a
    // length equal to the limit is allowed: with a limit of 1,000, only 1,001 and up are detected.
    void size(const NonPatternSensor<SizeSettings>& sensor, std::optional<std::uint64_t> length, DetectionPoint dp,
              const ignore_rules::RuleSet& request_rules) {
        if (!sensor.settings || !length) return;
        const auto& s = *sensor.settings;
        if (is_excluded(s.exclude_url_paths, s.exclude_routes, request_.path, request_.method, request_.route_id)) return;
        if (request_rules.intersects(sensor.ignoring_rules)) return;
        if (*length > s.limit) plain(dp, *length);
    }

    // A detection without parameter or payload.
    void plain(DetectionPoint dp, std::optional<std::uint64_t> size) {
        events::builders::AppSensorEventBuilder builder{request_};
        builder.size = size;
        builder.redactor = &inner_.payloads_redactor;
        builder.detection_point = dp;
        builder.collect_full_uri = inner_.collect_full_uri;
        out_.push_back(std::move(builder).build_detection());
    }

    // The body is inspected only if the headers state a content type. Types are compared by
    // prefix, so "application/json; charset=utf-8" counts as JSON.
    void bodies() {
        const auto type = content_type(request_.headers);
        if (!type || !request_.request_body) return;
        if (starts_with_nocase(*type, "application/xml") || starts_with_nocase(*type, "text/xml")) xml_body();
        if (enabled_json_ && starts_with_nocase(*type, "application/json")) {
            // The body itself has no name. If it parses, its leaves use a separate budget;
            // otherwise it is charged to the shared one as a single text.
            inspect_field(std::nullopt, ParamLocation::Form, *request_.request_body, budget_);
        }
    }

    void xml_body() {
        if (inner_.xml_body_sensors.empty()) return;
        constexpr std::string_view kBody = "body";
        const ignore_rules::RuleSet rules = sensor_rules_for(ParamLocation::Form, kBody);
        // Visits the patterns not switched off by a matching sensor rule. It is used twice, first
        // to learn whether there are any and then to run them, so both passes apply the same
        // filter.
        auto each_pattern = [&](auto&& use) {
            for (const auto& sensor : inner_.xml_body_sensors) {
                for (const auto& entry : sensor.patterns()) {
                    if (!rules.intersects(entry.ignoring_rules)) use(entry);
                }
            }
        };
        bool any = false;
        each_pattern([&](const auto&) { any = true; });
        // These checks come before the cut because it subtracts the used budget from the limit.
        // The difference is unsigned and would wrap if more had been used than allowed, which a
        // last large parameter can cause.
        if (!any || parameter_skipped(ParamLocation::Form, kBody) || budget_ >= kBudget) return;
        const std::string_view body = *request_.request_body;
        const std::string_view text = cut_at_char_boundary(body, static_cast<std::size_t>(kBudget - budget_));
        // Charges the full body but caps the total at the limit. With 5,000 bytes used and a
        // 30,000-byte body, at most 15,000 bytes are inspected and the budget ends at 20,000.
        budget_ = std::min<std::uint64_t>(budget_ + body.size(), kBudget);
        if (safe_cleared(ParamLocation::Form, kBody, text)) return;
        // Unlike the sensors for parameters, this does not stop at the first hit: each matching
        // pattern adds a detection, so one body can yield several.
        each_pattern([&](const pattern_sensor::PatternEntry& entry) {
            auto result = matcher_.matches(entry.resolved, text, match_budget_);
            if (result.matched()) detect(ParamLocation::Form, kBody, text, entry.pattern_id, result, DetectionPoint::Xxe);
        });
    }

public:
    // Must be set between construction and run; left alone, JSON bodies are not inspected.
    bool enabled_json_ = false;

private:
    const AppFirewallInspectorInner& inner_;
    const features::patterns::PatternMatcher& matcher_;
    const RequestView& request_;
    regex::MatchBudget* match_budget_;
    // Must stay declared after the references and before the three rule sets: members are
    // initialized in declaration order, and the sets are computed from these facts.
    ignore_rules::RequestFacts facts_;
    ignore_rules::RuleSet parameter_rules_;
    ignore_rules::RuleSet safe_rules_;
    ignore_rules::RuleSet sensor_rules_;
    // Bytes counted so far for plain parameter values and the body; JSON leaves are counted
    // separately.
    std::uint64_t budget_ = 0;
    Detections out_;
};

}  // namespace

// Builds a fresh inspection per call, so budget, rule sets and detections are not carried from one
// exchange to the next. Without loaded inspector state the result is empty.
Detections AppFirewallInspector::inspect_req_rsp(const RequestView& request, regex::MatchBudget* match_budget) const {
    if (!inner_) return {};
    Inspection inspection(*inner_, *pattern_matcher_, request, match_budget);
    inspection.enabled_json_ = enable_json_body_inspection_;
    return std::move(inspection).run();
}

}  // namespace zanthagent::appfirewall
