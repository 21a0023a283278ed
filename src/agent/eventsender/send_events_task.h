// The event sending task: drains the event queue and the sanitized-event
// queue into batches bounded by count and estimated size, adds the
// server-agent-details and metrics events once a second, posts each batch to
// the input service and decides what a failed post keeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/async/task.h"
#include "agent/channel/bounded_channel.h"
#include "agent/client/input_rest.h"
#include "agent/eventsender/event_sender.h"
#include "agent/logging/logger_delegate.h"
#include "events/metrics.h"

namespace zanthagent::agent::eventsender {

struct SendEventsTuning {
    // Wait after a pass that posted nothing, and after an accepted post.
    std::chrono::nanoseconds reschedule_interval = std::chrono::milliseconds(25);
    // Wait after a failed post (cut short by a flush).
    std::chrono::nanoseconds retry_interval = std::chrono::seconds(15);
    // Longest time between posts while the batch stays small.
    std::chrono::nanoseconds max_batch_age = std::chrono::seconds(15);
    std::size_t batch_capacity = 50;

    // The tuning of demo send mode.
    static SendEventsTuning demo() {
        return {std::chrono::milliseconds(1), std::chrono::milliseconds(50), std::chrono::milliseconds(3), 50};
    }
};

// Caller-built events put on the queue by send_sanitized_events, posted as they are.
using SanitizedQueueReceiver = channel::Receiver<nlohmann::json>;
// Takes the metrics gathered since the previous call, leaving empty aggregates.
using MetricsSnapshot = std::function<events::metrics::MetricsEvent()>;

class SendEventsTask final : public async::ClientTask {
public:
    static constexpr std::size_t kMaxBatchEvents = 50;
    // An event estimated at this or more is never sent; a batch stays below it.
    static constexpr std::size_t kMaxBatchBytes = std::size_t{2} << 20;
    // A batch estimated above this is posted at once.
    static constexpr std::size_t kPostBatchBytes = 1572864;
    static constexpr std::chrono::seconds kDetailsPeriod{1};
    static constexpr std::chrono::seconds kPostLimit{150};

    SendEventsTask(std::string agent_uuid, client::input_rest::InputRestClient client, EventQueueReceiver events,
                   std::optional<SanitizedQueueReceiver> sanitized, async::SignalReceiver flush,
                   std::optional<client::input_rest::CaptureSender> capture, std::optional<SendEventsTuning> tuning,
                   std::string hostname, logging::Logger logger, MetricsSnapshot metrics,
                   std::shared_ptr<const std::string> hmac_key);

    // One pass: gather, post when due, judge the outcome and wait.
    asio::awaitable<async::TaskResult> run(std::unique_ptr<async::TaskContext> context) override;

    const std::vector<nlohmann::json>& batch() const { return batch_; }
    std::size_t batch_bytes() const { return batch_bytes_; }
    std::size_t pending() const { return pending_.size(); }

private:
    enum class Gathered { Ok, Closed };

    Gathered gather();
    // Appends `value` when it fits, queues it when the batch is too full, drops it when too big.
    void fit(nlohmann::json value);
    void take_event(events::EventPtr event);
    // Whether the flush signal fired since it was last used to post.
    bool take_flush();
    void add_details_and_metrics();
    asio::awaitable<async::TaskResult> post(async::TaskContext& context);
    asio::awaitable<async::TaskResult> wait_for_retry(async::TaskContext& context);

    std::chrono::nanoseconds max_batch_age_;
    std::string hostname_;
    EventQueueReceiver event_receiver_;
    std::optional<SanitizedQueueReceiver> sanitized_receiver_;
    std::vector<nlohmann::json> batch_;
    std::size_t batch_bytes_ = 0;
    std::deque<nlohmann::json> pending_;
    std::optional<std::chrono::steady_clock::time_point> last_post_;
    std::optional<std::chrono::steady_clock::time_point> last_details_;
    logging::Logger logger_;
    std::chrono::nanoseconds reschedule_interval_;
    std::chrono::nanoseconds retry_interval_;
    async::SignalReceiver flush_signal_;
    bool flush_used_ = false;
    // The body of the last post's response, left to arrive until the next post.
    std::optional<client::ResponseBody> unread_body_;
    MetricsSnapshot metrics_;
    std::shared_ptr<const std::string> hmac_key_;
    client::input_rest::InputRestClient client_;
    std::string agent_uuid_;
};

}  // namespace zanthagent::agent::eventsender
