// The single-threaded event loop of a background thread, and a helper that
// drives one coroutine to completion on a private loop.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "util/result.h"

namespace zanthagent::agent::async {

// Owns one asio::io_context, run by a single thread. Everything bound to the
// loop (clients, timers, coroutines) must be gone before the loop is
// destroyed, or be owned by the coroutines it still holds: destroying the
// loop destroys those coroutines and whatever they own.
class EventLoop {
public:
    // Fails with the operating system's text when the loop's reactor cannot be set up.
    static Result<std::unique_ptr<EventLoop>, std::string> create();

    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    asio::io_context& context() { return context_; }
    asio::any_io_executor executor() { return context_.get_executor(); }

    // Runs the loop on the calling thread until it is stopped or runs out of
    // work. A fault escaping a handler is reported to `on_fault` and the loop
    // goes on.
    template <class OnFault>
    void run(OnFault&& on_fault) {
        for (;;) {
            try {
                context_.run();
                return;
            } catch (const std::exception& e) {
                on_fault(e.what());
            } catch (...) {
                on_fault("unknown exception");
            }
        }
    }
    void stop() { context_.stop(); }

private:
    EventLoop() : context_(1) {}
    asio::io_context context_;
};

// Runs `work` on `loop` from the calling thread until it completes and returns
// its value; a fault inside `work` is rethrown, and so is a coroutine left
// waiting on nothing that could wake it. What else is pending on the loop
// (an exchange whose body is still arriving, say) waits for the next run. The
// loop must not be running elsewhere. For the few synchronous requests made on
// a caller's thread.
template <class T>
T block_on(EventLoop& loop, asio::awaitable<T> work) {
    constexpr bool kVoid = std::is_void_v<T>;
    std::optional<std::conditional_t<kVoid, bool, T>> value;
    std::exception_ptr fault;
    asio::co_spawn(
        loop.context(),
        [&]() -> asio::awaitable<void> {
            try {
                if constexpr (kVoid) {
                    co_await std::move(work);
                    value.emplace(true);
                } else {
                    value.emplace(co_await std::move(work));
                }
            } catch (...) {
                fault = std::current_exception();
            }
            loop.stop();
        },
        [](std::exception_ptr) {});
    loop.context().restart();
    loop.run([&](const char*) {});
    loop.context().restart();
    if (fault) std::rethrow_exception(fault);
    if (!value) throw std::logic_error("block_on: the loop ran out of work before the coroutine completed");
    if constexpr (!kVoid) return std::move(*value);
}

}  // namespace zanthagent::agent::async
