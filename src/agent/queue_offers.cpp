#include "agent/queue_offers.h"

#include <utility>

#include "json/untyped.h"

namespace zanthagent::agent {

namespace {
constexpr std::string_view kOffersTarget = "zanthagent::agent";
}  // namespace

std::optional<std::string> offer_inspection(InspectionSender& sender, InspectionRecord record,
                                            std::atomic<bool>& report_closed_once,
                                            const logging::LoggerDelegate& logger) {
    switch (sender.try_send(record)) {
        case channel::SendStatus::Ok: return std::nullopt;
        case channel::SendStatus::Full:
            if (logger.enabled(logging::Level::Debug)) {
                logger.log(logging::Level::Debug, kOffersTarget,
                           record.method && record.path
                               ? "Dropping event for request " + *record.method + " " + *record.path +
                                     ", request/response inspection queue was full"
                               : std::string("Dropping event, request/response inspection queue was full"));
            }
            return std::nullopt;
        case channel::SendStatus::Closed: break;
    }
    // Read, then cleared: two threads meeting the closed queue at once may both report it.
    if (!report_closed_once.load()) return std::nullopt;
    report_closed_once.store(false);
    return std::string("Inspect channel closed - this will only be logged once.");
}

std::optional<std::string> offer_sanitized_events(SanitizedEventSender& sender, std::vector<nlohmann::json> events) {
    std::optional<nlohmann::json> closed_on;
    for (auto& event : events) {
        // A full queue drops the value silently; a closed one keeps the last such value for the answer.
        if (sender.try_send(event) == channel::SendStatus::Closed) closed_on = std::move(event);
    }
    if (!closed_on) return std::nullopt;
    return "Failed to enqueue event for sending: " + json::compact(*closed_on);
}

}  // namespace zanthagent::agent
