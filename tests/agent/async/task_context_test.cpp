/*
 * Checks the waits a background task makes through its context: a plain timeout, the stop signal
 * and the wait for a response. The fixture holds the sending end of the stop signal, which a test
 * can fire from another thread or destroy. Long limits of 60 s stand against short delays, so a
 * wait that is not ended early shows as a slow or failing test.
 */
#include "agent/async/event_loop_task_context.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "agent/async/timer.h"
#include "event_loop_fixture.h"
#include "recording_logger.h"

namespace zanthagent::agent::async {
namespace {

using namespace std::chrono_literals;
using client::HttpError;

class TaskContextTest : public testing::LoopTest {
protected:
    TaskContextTest() {
        auto [tx, rx] = oneshot::channel<Unit>();
        stop_tx_.emplace(std::move(tx));
        context_ = std::make_unique<EventLoopTaskContext>(logger_, std::move(rx));
    }

    // Fires the stop signal from another thread after `delay`.
    std::thread stop_after(std::chrono::milliseconds delay) {
        // Moves the sender out of the optional, so a test can call this once. The thread must be
        // joined by the caller.
        return std::thread([this, delay, tx = std::move(*stop_tx_)]() mutable {
            std::this_thread::sleep_for(delay);
            (void)tx.send(Unit{});
        });
    }

    std::shared_ptr<testing::RecordingLogger> logger_ = std::make_shared<testing::RecordingLogger>();
    std::optional<SignalSender> stop_tx_;
    std::unique_ptr<TaskContext> context_;
};

// A response head with `status` (and no body), or the failure, after `delay`.
client::PendingResponse answer_after(std::chrono::milliseconds delay, Result<std::uint16_t, HttpError> outcome) {
    (void)co_await sleep_for(delay);
    if (!outcome) co_return Err{outcome.error()};
    co_return client::IncomingResponse{*outcome, {}, client::ResponseBody(nullptr)};
}

TEST_F(TaskContextTest, TimeoutCompletesAfterItsDuration) {
    const auto start = std::chrono::steady_clock::now();
    // True is the result when the time has passed, and the next test expects the same when a stop
    // cuts the wait short.
    EXPECT_TRUE(run(context_->timeout(20ms)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST_F(TaskContextTest, StopEndsEveryWaitOfEveryCloneEarly) {
    auto clone = context_->box_clone();
    auto stopper = stop_after(20ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(run(context_->timeout(60s)));
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // Once fired, every later wait ends at once.
    EXPECT_TRUE(run(clone->timeout(60s)));
    run(clone->get_stop_signal_poller());
    // Neither the answer nor the limit can come before 60 s, so only the fired stop can end this
    // wait. It is reported with the same kind and text as a real time limit.
    auto outcome = run(clone->handle_response(answer_after(60s, 200), 60s, "eventsender"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, IoErrorKind::TimedOut);
    EXPECT_EQ(outcome.error().message, "Client for eventsender timed out while connecting");
}

TEST_F(TaskContextTest, HandleResponseOutcomes) {
    // An error status still counts as a delivered response: the context passes 503 on and leaves
    // its meaning to the caller.
    const std::uint16_t ok = 503;
    struct Case {
        const char* what;
        std::chrono::milliseconds answer_after;
        Result<std::uint16_t, HttpError> answer;
        std::chrono::milliseconds limit;
        std::optional<std::uint16_t> status;
        IoErrorKind kind;
        std::string message;
    };
    // Delay and limit lie far apart in each case, such as 1 ms against 60 s, so it is clear which
    // one ends the wait.
    const Case cases[] = {
        {"a response", 1ms, ok, 60s, 503, {}, ""},
        {"a transport error", 1ms, Err{HttpError{"Couldn't connect to server"}}, 60s, std::nullopt, IoErrorKind::Other,
         "policyloader: Couldn't connect to server"},
        {"the time limit first", 60s, ok, 10ms, std::nullopt, IoErrorKind::TimedOut,
         "Client for policyloader timed out while connecting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = run(context_->handle_response(answer_after(c.answer_after, c.answer), c.limit, "policyloader"));
        if (c.status) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->status, *c.status);
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().kind, c.kind);
            EXPECT_EQ(outcome.error().message, c.message);
        }
    }
}

TEST_F(TaskContextTest, AStopSignalWhoseSenderVanishedCountsAsFiredAndIsLogged) {
    // Destroys the sender without sending, which the receiving side sees as a cancellation and
    // treats like a stop.
    stop_tx_.reset();
    run(context_->get_stop_signal_poller());
    EXPECT_TRUE(run(context_->timeout(60s)));
    const auto records = logger_->records();
    // Only the first record is checked, so the test does not fix how often the message is logged
    // over the two waits.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().level, logging::Level::Error);
    EXPECT_EQ(records.front().target, "zanthagent::agent::async");
    EXPECT_EQ(records.front().message, "Error polling stop signal from channel oneshot canceled, background task stopping.");
}

}  // namespace
}  // namespace zanthagent::agent::async
