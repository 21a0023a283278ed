#include "agent/eventsender/send_events_task.h"

#include <asio/this_coro.hpp>

#include "agent/async/race.h"
#include "agent/client/status.h"
#include "agent/eventsender/event_batch.h"
#include "events/serveragentdetails.h"
#include "util/value_length.h"

namespace zanthagent::agent::eventsender {

namespace {

constexpr std::string_view kTarget = "zanthagent::agent::eventsender";
constexpr std::string_view kDisconnected = "Send channel disconnected";
// Values waiting for room in the batch; beyond this the queues are left to
// fill up (and the event sender to drop) rather than memory to grow.
constexpr std::size_t kMaxPending = kEventQueueCapacity;
// How much of an oversized value its log line shows.
constexpr std::size_t kShownBytes = 512;

using logging::Level;

std::string shown(const nlohmann::json& value) {
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > kShownBytes) {
        const std::size_t total = text.size();
        text.resize(kShownBytes);
        text += "... (" + std::to_string(total) + " bytes)";
    }
    return text;
}

}  // namespace

SendEventsTask::SendEventsTask(std::string agent_uuid, client::input_rest::InputRestClient client,
                               EventQueueReceiver events, std::optional<SanitizedQueueReceiver> sanitized,
                               async::SignalReceiver flush, std::optional<client::input_rest::CaptureSender> capture,
                               std::optional<SendEventsTuning> tuning, std::string hostname, logging::Logger logger,
                               MetricsSnapshot metrics, std::shared_ptr<const std::string> hmac_key)
    : max_batch_age_(tuning.value_or(SendEventsTuning{}).max_batch_age),
      hostname_(std::move(hostname)),
      event_receiver_(std::move(events)),
      sanitized_receiver_(std::move(sanitized)),
      logger_(std::move(logger)),
      reschedule_interval_(tuning.value_or(SendEventsTuning{}).reschedule_interval),
      retry_interval_(tuning.value_or(SendEventsTuning{}).retry_interval),
      flush_signal_(std::move(flush)),
      metrics_(std::move(metrics)),
      hmac_key_(hmac_key ? std::move(hmac_key) : std::make_shared<const std::string>()),
      client_(std::move(client)),
      agent_uuid_(std::move(agent_uuid)) {
    batch_.reserve(tuning.value_or(SendEventsTuning{}).batch_capacity);
    if (capture) client_.set_capture_sender(std::move(*capture));
}

void SendEventsTask::fit(nlohmann::json value) {
    const std::size_t estimate = util::value_length(value);
    if (estimate >= kMaxBatchBytes) {
        // It could never be posted; waiting for room would hold every later event back.
        logger_->log(Level::Error, kTarget, "Event size is too big. Please report to Ostrel immediately - " + shown(value));
        return;
    }
    if (batch_bytes_ + estimate < kMaxBatchBytes) {
        batch_.push_back(std::move(value));
        batch_bytes_ += estimate;
    } else {
        pending_.push_back(std::move(value));
    }
}

void SendEventsTask::take_event(events::EventPtr event) {
    if (!event) return;
    if (auto loggable = event->to_loggable()) {
        auto text = loggable->to_json();
        if (text) {
            logger_->log_payload(kTarget, *text);
        } else {
            logger_->log(Level::Error, kTarget, "Failed to serialize payload event: " + text.error());
        }
    }
    auto value = event->to_value();
    if (!value) {
        // One event that cannot be written is dropped; the others still go out.
        logger_->log(Level::Error, kTarget, "Event channel get_serializable_event returned an error: " + value.error());
        return;
    }
    fit(std::move(*value));
}

SendEventsTask::Gathered SendEventsTask::gather() {
    const std::size_t steps = batch_.size() >= kMaxBatchEvents ? 0 : kMaxBatchEvents - batch_.size();
    for (std::size_t step = 0; step < steps; ++step) {
        if (!pending_.empty()) {
            nlohmann::json value = std::move(pending_.front());
            pending_.pop_front();
            fit(std::move(value));
        }
        if (pending_.size() >= kMaxPending) continue;

        events::EventPtr event;
        switch (event_receiver_.try_recv(event)) {
            case channel::RecvStatus::Item: take_event(std::move(event)); break;
            case channel::RecvStatus::Empty: break;
            case channel::RecvStatus::Closed: return Gathered::Closed;
        }
        if (sanitized_receiver_) {
            nlohmann::json value;
            switch (sanitized_receiver_->try_recv(value)) {
                case channel::RecvStatus::Item: fit(std::move(value)); break;
                case channel::RecvStatus::Empty: break;
                case channel::RecvStatus::Closed: return Gathered::Closed;
            }
        }
    }
    return Gathered::Ok;
}

bool SendEventsTask::take_flush() {
    if (flush_used_) return false;
    const auto polled = flush_signal_.poll();
    if (!polled || !*polled) return false;
    flush_used_ = true;
    return true;
}

void SendEventsTask::add_details_and_metrics() {
    const auto now = std::chrono::steady_clock::now();
    if (last_details_ && now - *last_details_ < kDetailsPeriod) return;

    auto details = events::serveragentdetails::ServerAgentDetailsEvent{}.to_value();
    if (details) {
        batch_.push_back(std::move(*details));
    } else {
        logger_->log(Level::Error, kTarget, "Failed to encode server agent details event: " + details.error());
    }
    if (metrics_) {
        auto snapshot = metrics_();
        snapshot.rehash_session_keys(*hmac_key_);
        if (snapshot.has_content()) {
            if (logger_->enabled(Level::Trace)) {
                logger_->log(Level::Trace, kTarget, "Sending metrics event: " + snapshot.debug_text());
            }
            batch_.push_back(snapshot.to_value());
        }
    }
    last_details_ = now;
}

asio::awaitable<async::TaskResult> SendEventsTask::run(std::unique_ptr<async::TaskContext> context) {
    if (gather() == Gathered::Closed) {
        logger_->log(Level::Error, kTarget,
                     "Event channel get_serializable_event returned an error: " + std::string(kDisconnected));
        co_return Err{async::IoError{async::IoErrorKind::Other, std::string(kDisconnected)}};
    }

    const auto now = std::chrono::steady_clock::now();
    const bool due = !last_post_ || now - *last_post_ >= max_batch_age_ || batch_.size() >= kMaxBatchEvents ||
                     batch_bytes_ > kPostBatchBytes;
    if (!due && !take_flush()) co_return co_await context->timeout(reschedule_interval_);

    add_details_and_metrics();
    if (batch_.empty()) co_return co_await context->timeout(reschedule_interval_);
    co_return co_await post(*context);
}

asio::awaitable<async::TaskResult> SendEventsTask::post(async::TaskContext& context) {
    // The previous response's body has had the wait between posts to arrive: taken off its
    // connection now, it leaves the connection free for this post.
    if (unread_body_) {
        auto body = std::move(*unread_body_);
        unread_body_.reset();
        co_await context.drain_body(std::move(body), async::kDrainLimit);
    }
    last_post_ = std::chrono::steady_clock::now();
    auto started = client_.send_events_json(encode_batch(EventBatch{hostname_, agent_uuid_, batch_}));
    // The client has logged what it could not build; the batch waits for the next pass, after the
    // retry wait so that a request that can never be built does not spin the loop.
    if (!started) co_return co_await context.timeout(retry_interval_);

    // The post is judged by its status line alone, so a body cut short changes nothing. The body
    // is kept unread until the next post.
    auto response = co_await context.handle_status(std::move(*started), kPostLimit, "eventsender");
    if (response) unread_body_.emplace(std::move(response->body));
    std::string failure;
    // What an undelivered post keeps is all that counts towards the size bounds afterwards.
    auto keep_state_events = [this] {
        keep_inventory_events(batch_);
        batch_bytes_ = 0;
        for (const auto& value : batch_) batch_bytes_ += util::value_length(value);
    };
    if (!response) {
        keep_state_events();
        failure = "Failed to send events: " + response.error().message;
    } else if (response->status == 200) {
        batch_.clear();
        batch_bytes_ = 0;
        if (logger_->enabled(Level::Debug)) {
            logger_->log(Level::Debug, kTarget, "send_events response: " + client::status_display(200));
        }
        co_return co_await context.timeout(reschedule_interval_);
    } else {
        // The service refuses this content itself: resending it unchanged can never succeed.
        if (response->status == 400 || response->status == 413) keep_state_events();
        failure = "Request failed. Received status code: " + client::status_display(response->status);
    }

    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(retry_interval_).count();
    logger_->log(Level::Error, kTarget, "Error: " + failure + ".  Retrying after " + std::to_string(seconds) + " seconds");
    co_return co_await wait_for_retry(context);
}

asio::awaitable<async::TaskResult> SendEventsTask::wait_for_retry(async::TaskContext& context) {
    auto timer_failed = [](const async::IoError& error) {
        return Err{async::IoError{async::IoErrorKind::Other, "Event Sender timeout error " + error.message}};
    };
    if (flush_used_) {
        auto waited = co_await context.timeout(retry_interval_);
        if (!waited) co_return timer_failed(waited.error());
        co_return async::Unit{};
    }
    // A flush during the wait ends it; the next pass then posts at once.
    auto first = co_await async::race(context.timeout(retry_interval_), flush_signal_.wait());
    if (first.index() == 0) {
        auto& waited = std::get<0>(first);
        if (!waited) co_return timer_failed(waited.error());
        co_return async::Unit{};
    }
    if (!std::get<1>(first)) {
        co_return Err{async::IoError{async::IoErrorKind::Other,
                                     "Event Sender flush signal error " + std::string(async::Canceled::text)}};
    }
    co_return async::Unit{};
}

}  // namespace zanthagent::agent::eventsender
