// The event sender handed to every component that reports something.
//
// `send` sanitises the event on the caller's thread with the application's HMAC key, then offers
// it to the bounded event queue without waiting. A full queue drops the event with a warning, a
// queue without receiver (the background thread has ended) drops it with an error line; the
// caller learns nothing of either.
#pragma once

#include <memory>
#include <string>

#include "agent/channel/bounded_channel.h"
#include "agent/logging/logger_delegate.h"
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
    RefactoredEventSender(EventQueueSender sender, std::string hmac_key, logging::Logger logger);

    void send(events::EventPtr event) const override;
    // `send` that tells whether the event was queued (false when it was dropped).
    bool try_send(events::EventPtr event) const;
    // A second sender on the same queue, with a copy of the key and the same logger.
    RefactoredEventSender clone() const { return *this; }

    const std::string& hmac_key() const { return hmac_key_; }

private:
    // The queue end is shared by copies; `try_send` is safe from any thread.
    std::shared_ptr<EventQueueSender> sender_;
    std::string hmac_key_;
    logging::Logger logger_;
};

}  // namespace zanthagent::agent::eventsender
