/*
 * Turns detections into events and sends them one by one, in list order; an empty list sends
 * nothing.
 */
#include "appfirewall/report_detections.h"

namespace zanthagent::appfirewall {

void report_detections(const agent::eventsender::EventSender& sender, Detections detections) {
    for (auto& detection : detections) sender.send(into_event(std::move(detection)));
}

}  // namespace zanthagent::appfirewall
