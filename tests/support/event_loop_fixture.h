// Runs coroutines on a private event loop from a test's thread.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "agent/async/event_loop.h"

namespace zanthagent::testing {

class LoopTest : public ::testing::Test {
protected:
    LoopTest() : loop_(std::move(agent::async::EventLoop::create().value())) {}

    template <class T>
    T run(asio::awaitable<T> work) {
        return agent::async::block_on(*loop_, std::move(work));
    }
    asio::any_io_executor executor() { return loop_->executor(); }

    std::unique_ptr<agent::async::EventLoop> loop_;
};

}  // namespace zanthagent::testing
