// Assembles one application-firewall detection from the inspected request and the finding: the
// request's identifying fields, the sanitised URI, a meta block with the location or the response
// code or the size and a summary of the request headers, and the payloads the redactor allows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "appfirewall/detection.h"
#include "appfirewall/detection_point.h"
#include "appfirewall/payloads_redactor.h"
#include "appfirewall/request_view.h"
#include "events/builders.h"
#include "events/sanitizer.h"

namespace zanthagent::events::builders {

struct AppSensorEventBuilder {
    explicit AppSensorEventBuilder(const appfirewall::RequestView& request) : request(request) {}

    // Held by reference, so the request must outlive the builder. The string views below likewise
    // need their text to stay alive until build_detection returns.
    const appfirewall::RequestView& request;
    std::optional<appfirewall::ParamLocation> location;
    std::optional<std::string> parameter;
    std::optional<std::string_view> value;
    std::optional<std::string> pattern;
    std::optional<std::uint64_t> size;
    // Not owned. When null, the detection carries no payload at all, even if `value` is set.
    const appfirewall::payloads_redactor::PayloadsRedactor* redactor = nullptr;
    std::optional<std::pair<std::size_t, std::size_t>> match_span;
    // The exception text of a server-error finding.
    std::optional<std::string_view> exception_payload;
    appfirewall::DetectionPoint detection_point = appfirewall::DetectionPoint::Xss;
    bool collect_full_uri = false;

    appfirewall::AppFirewallDetection build_detection() &&;
};

// Callable only on an rvalue because it moves `parameter` and `pattern` out of the builder; a
// builder yields one detection.
inline appfirewall::AppFirewallDetection AppSensorEventBuilder::build_detection() && {
    using appfirewall::DetectionPoint;
    appfirewall::AppFirewallDetection d;
    d.detection_point = appfirewall::detection_point::to_string(detection_point);
    d.method = appfirewall::detail::copy_text(request.method);
    d.parameter = std::move(parameter);
    if (request.full_uri) {
        d.uri = sanitizer::sanitize_uri(*request.full_uri);
        if (collect_full_uri) d.full_uri = std::string(*request.full_uri);
    }
    d.remote_address = appfirewall::detail::copy_text(request.remote_address);
    d.route_id = appfirewall::detail::copy_text(request.route_id);
    d.session_id = appfirewall::detail::copy_text(request.session_id);
    d.user_id = appfirewall::detail::copy_text(request.user_id);
    d.pattern = std::move(pattern);

    appsensor::AppSensorEventMeta meta;
    // A location may have no meta name; it is then treated like a missing location and the cases
    // below are tried.
    const auto location_text = location ? appfirewall::meta_name(*location) : std::nullopt;
    bool with_meta = true;
    // The first case that applies wins, so a finding with both a named location and a size reports
    // only the location. A response-code finding without a status code can still fall through to
    // its size.
    if (location_text) {
        meta.l = std::string(*location_text);
    } else if (appfirewall::detection_point::is_response_code(detection_point) && request.status_code) {
        meta.code = *request.status_code;
    } else if (size) {
        meta.sz = *size;
    } else if (detection_point != DetectionPoint::UaEmpty) {
        // Without any of these details the whole meta block is dropped, header summary included.
        // UaEmpty is the exception: it keeps a block that holds only the header data.
        with_meta = false;
    }
    if (with_meta) {
        HeaderMeta headers = get_header_meta(request.headers);
        meta.h = std::move(headers.h);
        meta.summary = std::move(headers.summary);
        meta.num_headers = headers.num_headers;
        d.meta = std::move(meta);
    }

    if (redactor != nullptr) {
        std::optional<appfirewall::payloads_redactor::RedactedPayloads> payloads;
        // Server errors take their text from exception_payload, while ExSql and ExCsrf pass
        // `value` through the same exception redaction. Other findings also give the redactor the
        // parameter name, location and match span.
        if (detection_point == DetectionPoint::S500) {
            if (exception_payload) payloads = redactor->get_exception_payloads(*exception_payload);
        } else if (detection_point == DetectionPoint::ExSql || detection_point == DetectionPoint::ExCsrf) {
            if (value) payloads = redactor->get_exception_payloads(*value);
        } else if (value) {
            std::optional<std::string_view> name;
            // Reads d.parameter because the builder's own `parameter` was moved from above. The
            // view stays valid, as `d` is not changed before the call ends.
            if (d.parameter) name = *d.parameter;
            payloads = redactor->get_payloads(name, location, *value, match_span);
        }
        // With no result from the redactor, the payload fields keep their defaults.
        if (payloads) {
            d.payload = std::move(payloads->payload);
            d.full_payload = std::move(payloads->full_payload);
            d.payload_truncated = payloads->payload_truncated;
        }
    }
    return d;
}

}  // namespace zanthagent::events::builders
