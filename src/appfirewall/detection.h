// A finding of the application firewall as it leaves the inspector, its JSON document (absent
// members left out), and the application-sensor event ("as") that carries it to the service.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "events/appsensor.h"
#include "json/record.h"

namespace zanthagent::appfirewall {

struct AppFirewallDetection {
    std::string detection_point;
    std::optional<std::string> method;
    std::optional<std::string> parameter;
    std::optional<std::string> uri;  // sanitised
    std::optional<std::string> full_uri;
    std::optional<std::string> remote_address;
    std::optional<std::string> route_id;
    std::optional<std::string> session_id;
    std::optional<std::string> user_id;
    std::optional<std::string> pattern;
    std::optional<events::appsensor::AppSensorEventMeta> meta;
    std::optional<std::string> payload;
    std::optional<std::string> full_payload;
    std::optional<bool> payload_truncated;
};

using Detections = std::vector<AppFirewallDetection>;

// The event for one detection: its fields moved over, count 1, `payload_truncated` dropped.
std::unique_ptr<events::appsensor::AppSensorEvent> into_event(AppFirewallDetection detection);

}  // namespace zanthagent::appfirewall

namespace zanthagent::json {
template <>
struct Record<appfirewall::AppFirewallDetection> {
    using D = appfirewall::AppFirewallDetection;
    static constexpr std::string_view name = "AppFirewallDetection";
    static constexpr auto fields = std::make_tuple(
        required("detection_point", &D::detection_point), optional("method", &D::method),
        optional("parameter", &D::parameter), optional("uri", &D::uri), optional("full_uri", &D::full_uri),
        optional("remote_address", &D::remote_address), optional("route_id", &D::route_id),
        optional("session_id", &D::session_id), optional("user_id", &D::user_id), optional("pattern", &D::pattern),
        optional("meta", &D::meta), optional("payload", &D::payload), optional("full_payload", &D::full_payload),
        optional("payload_truncated", &D::payload_truncated));
};
}  // namespace zanthagent::json
