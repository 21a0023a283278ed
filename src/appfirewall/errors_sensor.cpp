// The error and database sensors, run on the host's thread while it waits for its answer.
#include <algorithm>

#include "appfirewall/inspector.h"
#include "events/appsensor_builder.h"
#include "events/sanitizer.h"

namespace zanthagent::appfirewall {

namespace {

// Whether the document gives a sensor anything it could detect, before any rule or exclusion.
template <class Document>
bool anything_to_detect(const AppFirewallInspectorInner& inner, const Document& doc) {
    // Mirrors the data and settings conditions that the sensors apply later, so a document that
    // fails here could yield no detection in the full evaluation either. Ignore rules and
    // exclusions are left out: true means only that the evaluation is worth running.
    if (doc.sql_exceptions && !doc.sql_exceptions->empty() && inner.sql_errors.settings &&
        inner.sql_errors.settings->sql_exception_enabled) {
        return true;
    }
    if (doc.csrf_exception && inner.csrf_errors.settings && inner.csrf_errors.settings->csrf_exception_enabled) {
        return true;
    }
    // The test is strict, as in the sensor itself: with a limit of 100, sizes of 20 and 100 give
    // false, while a single 101 gives true.
    if (doc.database_result_sizes && inner.database.settings) {
        const std::uint32_t limit = inner.database.settings->limit;
        return std::any_of(doc.database_result_sizes->begin(), doc.database_result_sizes->end(),
                           [&](std::uint32_t rows) { return rows > limit; });
    }
    return false;
}

// Shared by both host document types, which need the same members except for the client address.
// Detections come out in a fixed order: SQL exceptions, the CSRF exception, then database results,
// each list in the document's order.
template <class Document>
Detections evaluate(const AppFirewallInspectorInner& inner, const Document& doc) {
    // Most requests give these sensors nothing to detect: no rule needs evaluating then.
    if (!anything_to_detect(inner, doc)) return {};
    RequestView request;
    request.method = detail::text(doc.method);
    request.path = detail::text(doc.path);
    request.route_id = detail::text(doc.route_id);
    request.full_uri = detail::text(doc.full_uri);
    // The document types name the client address differently, and the choice must be made at
    // compile time because the absent member would not compile.
    if constexpr (requires { doc.remote_address; }) {
        request.remote_address = detail::text(doc.remote_address);
    } else {
        request.remote_address = detail::text(doc.remote_addr);
    }
    request.session_id = detail::text(doc.session_id);
    request.user_id = detail::text(doc.user_id);

    const ignore_rules::RequestFacts facts{request.method, request.path, request.route_id, request.remote_address};
    const auto& rules = inner.ignore_rules;
    // A request rule that matches ends everything here, so the sensor rules below are tested only
    // for requests that no such rule skips.
    for (const auto& rule : rules.request_rules()) {
        if (ignore_rules::matches_request_part(rule, facts)) return {};
    }
    ignore_rules::RuleSet matching(rules.sensor_rules().size());
    // These sensors have no parameter to offer, so location and name are absent. A rule with
    // location conditions therefore stays out of the set and cannot switch them off.
    for (const auto& numbered : rules.sensor_rules()) {
        if (ignore_rules::matches_rule_request_conditions(numbered.rule, request.method, request.path, request.route_id,
                                                          std::nullopt, std::nullopt, request.remote_address)) {
            matching.set(numbered.number);
        }
    }
    // Decides per sensor whether it may report. The settings check must come first, since the
    // later steps dereference them; the predicate is passed in because the sensors have different
    // settings types.
    auto active = [&](const auto& sensor, auto enabled) {
        if (!sensor.settings || !enabled(*sensor.settings)) return false;
        const auto& s = *sensor.settings;
        return !is_excluded(s.exclude_url_paths, s.exclude_routes, request.path, request.method, request.route_id) &&
               !matching.intersects(sensor.ignoring_rules);
    };

    Detections out;
    auto exception = [&](const Exception& e, DetectionPoint dp) {
        events::builders::AppSensorEventBuilder builder{request};
        // An absent name or payload leaves that builder field untouched; the exception is still
        // reported.
        if (e.exception_name) builder.parameter = *e.exception_name;
        if (e.exception_payload) builder.value = *e.exception_payload;
        builder.redactor = &inner.payloads_redactor;
        builder.detection_point = dp;
        builder.collect_full_uri = inner.collect_full_uri;
        out.push_back(std::move(builder).build_detection());
    };
    if (doc.sql_exceptions && active(inner.sql_errors, [](const ErrorSettings& s) { return s.sql_exception_enabled; })) {
        for (const auto& e : *doc.sql_exceptions) exception(e, DetectionPoint::ExSql);
    }
    if (doc.csrf_exception &&
        active(inner.csrf_errors, [](const ErrorSettings& s) { return s.csrf_exception_enabled; })) {
        exception(*doc.csrf_exception, DetectionPoint::ExCsrf);
    }
    if (doc.database_result_sizes && active(inner.database, [](const DatabaseSettings&) { return true; })) {
        // Each oversized result gets a detection of its own: with a limit of 100, sizes 50, 150
        // and 300 give two, carrying 150 and 300 rows.
        for (std::uint32_t rows : *doc.database_result_sizes) {
            if (rows <= inner.database.settings->limit) continue;
            AppFirewallDetection d;
            d.detection_point = detection_point::to_string(DetectionPoint::DbMaxRows);
            d.method = doc.method;
            d.remote_address = detail::copy_text(request.remote_address);
            d.route_id = doc.route_id;
            d.session_id = doc.session_id;
            d.user_id = doc.user_id;
            // The sanitized form is reported whenever a URI is present; the raw one is added only
            // when the policy collects full URIs.
            if (doc.full_uri) {
                d.uri = events::sanitizer::sanitize_uri(*doc.full_uri);
                if (inner.collect_full_uri) d.full_uri = doc.full_uri;
            }
            d.meta.emplace().rows = rows;
            out.push_back(std::move(d));
        }
    }
    return out;
}

}  // namespace

Detections AppFirewallInspector::evaluate_errors_and_database_sensor(const exports::ffi::RequestResponseFfi& document) const {
    if (!inner_) return {};
    return evaluate(*inner_, document);
}

Detections AppFirewallInspector::evaluate_errors_and_database_sensor(
    const exports::jni::ErrorsAndDatabaseSensorInputJni& document) const {
    if (!inner_) return {};
    return evaluate(*inner_, document);
}

}  // namespace zanthagent::appfirewall
