// The agent's non-blocking offers to its host-fed queues, apart from the agent so that a queue
// can be filled and closed at will.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/logging/logger_delegate.h"
#include "agent/queues.h"

namespace zanthagent::agent {

// Offers the record without waiting. A full queue drops it with a Debug line and answers nothing;
// a closed queue drops it and answers "Inspect channel closed - this will only be logged once."
// while `report_closed_once` is still set, clearing it.
std::optional<std::string> offer_inspection(InspectionSender& sender, InspectionRecord record,
                                            std::atomic<bool>& report_closed_once,
                                            const logging::LoggerDelegate& logger);

// Offers each value in order without waiting, unchanged. A full queue drops values silently; the
// answer names the last value that met a closed queue: "Failed to enqueue event for sending: "
// and its JSON text.
std::optional<std::string> offer_sanitized_events(SanitizedEventSender& sender, std::vector<nlohmann::json> events);

}  // namespace zanthagent::agent
