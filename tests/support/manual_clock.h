// A steady clock that a test moves by hand, for what reports at most once a second.
#pragma once

#include <atomic>
#include <chrono>

#include "agent/logging/throttled_line.h"

namespace zanthagent::testing {

struct ManualClock {
    using Clock = agent::logging::ThrottledLine::Clock;

    std::atomic<Clock::rep> ticks{0};

    agent::logging::ThrottledLine::Now now() {
        return [this] { return Clock::time_point(Clock::duration(ticks.load())); };
    }
    // Moves to `t` after an arbitrary start far from the clock's zero.
    void at(std::chrono::milliseconds t) {
        ticks = std::chrono::duration_cast<Clock::duration>(t).count() + 1'000'000'000'000;
    }
};

}  // namespace zanthagent::testing
