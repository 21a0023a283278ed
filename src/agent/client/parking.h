// A coroutine parked on its event loop until someone on the same loop wakes it.
#pragma once

#include <system_error>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace zanthagent::agent::client {

// One parked coroutine at a time; used on its loop's thread only.
class Parking {
public:
    // Completes when wake() is called or the waiting coroutine is cancelled; the caller looks at
    // its own state to tell which.
    asio::awaitable<void> park(asio::any_io_executor loop) {
        asio::steady_timer timer(loop, asio::steady_timer::time_point::max());
        timer_ = &timer;
        struct Unpark {
            Parking& parking;
            ~Unpark() { parking.timer_ = nullptr; }
        } unpark{*this};
        std::error_code ec;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    // Resumes the parked coroutine, if there is one.
    void wake() {
        if (timer_ != nullptr) timer_->cancel();
    }

private:
    asio::steady_timer* timer_ = nullptr;
};

}  // namespace zanthagent::agent::client
