/*
 * Sanitises each event with the key before offering it to a queue shared by all copies of the
 * sender, so nothing enters the queue unsanitised from here. Each refused event is either counted
 * by the throttled warning or logged as an error.
 */
#include "agent/eventsender/event_sender.h"

#include <utility>

namespace zanthagent::agent::eventsender {

namespace {
constexpr std::string_view kTarget = "zanthagent::agent::eventsender";
}

RefactoredEventSender::RefactoredEventSender(EventQueueSender sender, std::string hmac_key, logging::Logger logger,
                                             logging::ThrottledLine::Now now)
    : sender_(std::make_shared<EventQueueSender>(std::move(sender))),
      hmac_key_(std::move(hmac_key)),
      logger_(logger ? std::move(logger) : logging::noop_logger()),
      queue_full_(std::make_shared<const logging::ThrottledLine>(
          logger_, logging::Level::Warn, kTarget, "Event channel full - dropping events", "dropped", std::move(now))) {}

void RefactoredEventSender::send(events::EventPtr event) const { (void)try_send(std::move(event)); }

bool RefactoredEventSender::try_send(events::EventPtr event) const {
    // A null event is refused without a log line.
    if (!event) return false;
    event->sanitize(hmac_key_);
    switch (sender_->try_send(event)) {
        case channel::SendStatus::Ok:
            return true;
        case channel::SendStatus::Full:
            // Copies share this counter, so their drops add up in one warning.
            queue_full_->note();
            return false;
        case channel::SendStatus::Closed:
            logger_->log(logging::Level::Error, kTarget,
                         "Encode and Send: Failed to send event, channel disconnected.");
            return false;
    }
    return false;
}

}  // namespace zanthagent::agent::eventsender
