// Detections turned into application-sensor events ("as") and handed to the event sender, in
// their order. Used by the background inspection and by the error and database sensors alike.
#pragma once

#include "agent/eventsender/event_sender.h"
#include "appfirewall/detection.h"

namespace zanthagent::appfirewall {

void report_detections(const agent::eventsender::EventSender& sender, Detections detections);

}  // namespace zanthagent::appfirewall
