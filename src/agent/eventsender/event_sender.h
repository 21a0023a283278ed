// The event sender handed to every component that reports something.
//
// `send` sanitises the event on the caller's thread with the application's HMAC key, then offers
// it to the bounded event queue without waiting. A full queue drops the event with a warning,
// written at most once a second with the count of the drops in between (a full queue under load
// would otherwise write a line for every dropped event); a queue without receiver (the background
// thread has ended) drops it with an error line. The caller learns nothing of either.
#pragma once

#include <memory>
#include <string>

#include "agent/channel/bounded_channel.h"
#include "agent/logging/logger_delegate.h"
#include "agent/logging/throttled_line.h"
#include "events/event.h"

namespace zanthagent::agent::eventsender {

// Capacity of the agent's event queue.
inline constexpr std::size_t kEventQueueCapacity = 1000;

using EventQueueSender = channel::Sender<events::EventPtr>;
using EventQueueReceiver = channel::Receiver<events::EventPtr>;

class EventSender {
public:
    virtual ~EventSender() = default;
    virtual void send(events::EventPtr event) const = 0;
};

class RefactoredEventSender final : public EventSender {
public:
    // `now` is the clock of the full-queue warning (steady_clock unless a test gives its own).
    RefactoredEventSender(EventQueueSender sender, std::string hmac_key, logging::Logger logger,
                          logging::ThrottledLine::Now now = {});

    void send(events::EventPtr event) const override;
    // `send` that tells whether the event was queued (false when it was dropped).
    bool try_send(events::EventPtr event) const;
    // A second sender on the same queue, with a copy of the key, the same logger and the same
    // full-queue warning.
    RefactoredEventSender clone() const { return *this; }
    // Logs the drops counted since the last full-queue warning; for the agent's stop.
    void flush_dropped() const { queue_full_->flush(); }

    const std::string& hmac_key() const { return hmac_key_; }

private:
    // The queue end is shared by copies; `try_send` is safe from any thread.
    std::shared_ptr<EventQueueSender> sender_;
    std::string hmac_key_;
    logging::Logger logger_;
    std::shared_ptr<const logging::ThrottledLine> queue_full_;
};

}  // namespace zanthagent::agent::eventsender
