/*
 * Checks a channel that carries one value, from the side of polling, of blocking a thread and of
 * waiting on the event loop. Receivers can be copied, and each copy sees the same outcome: the
 * value, or a cancellation if the sender is destroyed without sending. Tests with a second thread
 * send or drop from there, to show that waiters wake across threads.
 */
#include "agent/async/oneshot.h"

#include <array>
#include <chrono>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include "agent/async/race.h"
#include "agent/async/timer.h"
#include "event_loop_fixture.h"

namespace zanthagent::agent::async {
namespace {

using namespace std::chrono_literals;
using OneshotTest = testing::LoopTest;

TEST(Oneshot, PollSeesNothingThenTheValueInEveryView) {
    auto [tx, rx] = oneshot::channel<int>();
    // Copied before the send, so the test proves that an existing copy gets the value too.
    const auto view = rx;
    EXPECT_FALSE(rx.poll().has_value());
    ASSERT_TRUE(tx.send(7));
    for (const auto* r : std::array<const oneshot::Receiver<int>*, 2>{&rx, &view}) {
        const auto seen = r->poll();
        ASSERT_TRUE(seen.has_value());
        ASSERT_TRUE(*seen);
        // The outer layer tells whether there is an outcome yet, the inner one whether it is a
        // value or a cancellation. Reading consumes nothing, so the wait that follows gives 7
        // again.
        EXPECT_EQ(**seen, 7);
        EXPECT_EQ(*r->blocking_wait(), 7);
    }
}

TEST(Oneshot, DroppedSenderCancels) {
    auto [tx, rx] = oneshot::channel<Unit>();
    { [[maybe_unused]] auto dropped = std::move(tx); }
    const auto seen = rx.poll();
    ASSERT_TRUE(seen.has_value());
    EXPECT_FALSE(*seen);
    EXPECT_FALSE(rx.blocking_wait());
    EXPECT_EQ(Canceled::text, "oneshot canceled");
}

TEST(Oneshot, SendFailsOnceEveryReceiverIsGoneAndGivesTheValueBack) {
    auto [tx, rx] = oneshot::channel<std::string>();
    auto copy = rx;
    { [[maybe_unused]] auto gone = std::move(rx); }
    EXPECT_TRUE(tx.has_receivers());
    { [[maybe_unused]] auto gone = std::move(copy); }
    EXPECT_FALSE(tx.has_receivers());
    auto sent = tx.send("status");
    ASSERT_FALSE(sent);
    // A failed send hands the value back as its error, so the caller does not lose it.
    EXPECT_EQ(sent.error(), "status");
}

TEST(Oneshot, BlockingWaitWakesWhenAnotherThreadSends) {
    auto [tx, rx] = oneshot::channel<int>();
    std::thread sender([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(10ms);
        (void)tx.send(3);
    });
    EXPECT_EQ(*rx.blocking_wait(), 3);
    sender.join();
}

TEST_F(OneshotTest, EveryWaiterOnTheLoopWakesOnOneSendFromAnotherThread) {
    auto [tx, rx] = oneshot::channel<int>();
    int woken = 0;
    int sum = 0;
    for (int i = 0; i < 5; ++i) {
        asio::co_spawn(
            executor(),
            [&, view = rx]() -> asio::awaitable<void> {
                auto got = co_await view.wait();
                // The counters need no lock, because the coroutines run on the thread that calls
                // run, which is this test's own.
                ++woken;
                if (got) sum += *got;
            },
            asio::detached);
    }
    std::thread sender([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(20ms);
        (void)tx.send(2);
    });
    loop_->run([](const char*) {});
    sender.join();
    EXPECT_EQ(woken, 5);
    EXPECT_EQ(sum, 10);
}

TEST_F(OneshotTest, WaitersSeeCancellationWhenTheSenderIsDropped) {
    auto [tx, rx] = oneshot::channel<Unit>();
    std::thread dropper([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(10ms);
        // Moving the sender into a local destroys it at the end of the body, after the sleep.
        [[maybe_unused]] auto dropped = std::move(tx);
    });
    const auto got = run(rx.wait());
    dropper.join();
    EXPECT_FALSE(got);
}

TEST_F(OneshotTest, AWaiterThatLosesARaceLeavesTheSignalUsable) {
    auto [tx, rx] = oneshot::channel<int>();
    auto first = run(race(rx.wait(), sleep_for(1ms)));
    // Index 1 is the timer, since nothing has been sent yet. The abandoned wait must not use up
    // the later value.
    EXPECT_EQ(first.index(), 1u);
    ASSERT_TRUE(tx.send(5));
    auto again = run(rx.wait());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 5);
}

}  // namespace
}  // namespace zanthagent::agent::async
