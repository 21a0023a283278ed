/*
 * Checks how two coroutines race and how one feeds the next, using timers whose lengths decide the
 * winner. The index of the result tells which branch won.
 */
#include "agent/async/race.h"

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "agent/async/timer.h"
#include "event_loop_fixture.h"

namespace zanthagent::agent::async {
namespace {

using namespace std::chrono_literals;
using RaceTest = testing::LoopTest;

// Cancellation reaches the sleep as an asio::system_error; it is noted and thrown on, so the
// coroutine still ends as cancelled.
asio::awaitable<int> after(std::chrono::milliseconds delay, int value, bool* cancelled = nullptr) {
    try {
        (void)co_await sleep_for(delay);
    } catch (const asio::system_error&) {
        if (cancelled != nullptr) *cancelled = true;
        throw;
    }
    co_return value;
}

asio::awaitable<int> fails() {
    throw std::runtime_error("boom");
    // Never reached, but it makes the function a coroutine, so the exception arises when it is
    // awaited and not at the call.
    co_return 0;
}

TEST_F(RaceTest, TheFirstToFinishWinsAndTheOtherIsCancelledBeforeTheRaceEnds) {
    bool slow_cancelled = false;
    const auto start = std::chrono::steady_clock::now();
    auto first = run(race(after(60s, 1, &slow_cancelled), after(1ms, 2)));
    ASSERT_EQ(first.index(), 1u);
    EXPECT_EQ(std::get<1>(first), 2);
    // The flag is already set here because the race waits for the loser to unwind.
    EXPECT_TRUE(slow_cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);

    auto other = run(race(after(1ms, 3), after(60s, 4)));
    ASSERT_EQ(other.index(), 0u);
    EXPECT_EQ(std::get<0>(other), 3);
}

TEST_F(RaceTest, AFaultInTheWinnerIsRethrown) {
    EXPECT_THROW(run(race(fails(), after(60s, 1))), std::runtime_error);
}

TEST_F(RaceTest, VoidBranchesGiveUnit) {
    auto first = run(race([]() -> asio::awaitable<void> { co_return; }(), after(60s, 1)));
    EXPECT_EQ(first.index(), 0u);
}

TEST_F(RaceTest, ChainFeedsOneResultToTheNext) {
    auto doubled = run(chain(after(1ms, 21), [](int v) -> asio::awaitable<int> { co_return v * 2; }));
    EXPECT_EQ(doubled, 42);
}

}  // namespace
}  // namespace zanthagent::agent::async
