/*
 * Moves a finding's fields into a newly allocated event that the caller owns.
 */
#include "appfirewall/detection.h"

namespace zanthagent::appfirewall {

// Takes the detection by value and empties it; a caller that passes an lvalue pays for a copy of
// every string first.
std::unique_ptr<events::appsensor::AppSensorEvent> into_event(AppFirewallDetection d) {
    auto event = std::make_unique<events::appsensor::AppSensorEvent>();
    event->dp = std::move(d.detection_point);
    event->m = std::move(d.method);
    event->param = std::move(d.parameter);
    event->uri = std::move(d.uri);
    event->full_uri = std::move(d.full_uri);
    event->remote_addr = std::move(d.remote_address);
    event->rid = std::move(d.route_id);
    // Each detection becomes an event of its own; equal findings are not merged here.
    event->cnt = 1;
    event->payload = std::move(d.payload);
    event->full_payload = std::move(d.full_payload);
    event->sid = std::move(d.session_id);
    event->uid = std::move(d.user_id);
    event->pattern = std::move(d.pattern);
    event->meta = std::move(d.meta);
    return event;
}

}  // namespace zanthagent::appfirewall
