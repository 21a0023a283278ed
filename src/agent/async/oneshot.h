// One-shot signals: a value sent once from any thread, seen by any number of
// receivers. Receivers on an event loop wait without blocking it; a host
// thread can also wait blocking (agent creation waits for its start status).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/system_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "util/result.h"

namespace zanthagent::agent::async {

// The value of a signal that carries nothing but its firing.
using Unit = std::monostate;

// The outcome of waiting on a signal whose sending end went away unfired.
struct Canceled {
    static constexpr std::string_view text = "oneshot canceled";
};

namespace oneshot {

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> channel();

namespace detail {

// A waiter parked on an event loop. `timer` lives in the waiting coroutine's
// frame and is touched only on that loop's thread: the wake-up is posted there.
struct Waiter {
    asio::any_io_executor executor;
    asio::steady_timer* timer;
};

template <class T>
struct State {
    enum class Phase { Pending, Sent, Canceled };

    std::mutex mu;
    std::condition_variable cv;
    Phase phase = Phase::Pending;
    std::optional<T> value;
    std::size_t receivers = 0;
    std::list<std::shared_ptr<Waiter>> waiters;

    // Under `mu`: the outcome once there is one.
    std::optional<Result<T, Canceled>> outcome_locked() const {
        switch (phase) {
            case Phase::Pending: return std::nullopt;
            case Phase::Sent: return std::optional<Result<T, Canceled>>(std::in_place, *value);
            case Phase::Canceled: break;
        }
        return std::optional<Result<T, Canceled>>(std::in_place, Err{Canceled{}});
    }

    // Under `mu`: wakes every parked waiter and blocking waiter.
    void wake_all_locked() {
        for (const auto& waiter : waiters) {
            asio::post(waiter->executor, [waiter] {
                if (waiter->timer != nullptr) waiter->timer->cancel();
            });
        }
        cv.notify_all();
    }
};

}  // namespace detail

// The sending end; fires at most once. Dropping it unfired cancels the signal.
template <class T>
class Sender {
public:
    Sender(Sender&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::exchange(other.state_, nullptr);
        }
        return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { cancel(); }

    // Fires the signal. Fails, handing the value back, when every receiver is
    // gone (or this sender was already used).
    Result<Unit, T> send(T value) {
        auto state = std::exchange(state_, nullptr);
        if (!state) return Err{std::move(value)};
        std::lock_guard lock(state->mu);
        if (state->receivers == 0 || state->phase != detail::State<T>::Phase::Pending) {
            return Err{std::move(value)};
        }
        state->value.emplace(std::move(value));
        state->phase = detail::State<T>::Phase::Sent;
        state->wake_all_locked();
        return Unit{};
    }

    // Whether at least one receiver still exists.
    bool has_receivers() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mu);
        return state_->receivers > 0;
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>();
    explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}

    void cancel() {
        auto state = std::exchange(state_, nullptr);
        if (!state) return;
        std::lock_guard lock(state->mu);
        if (state->phase != detail::State<T>::Phase::Pending) return;
        state->phase = detail::State<T>::Phase::Canceled;
        state->wake_all_locked();
    }

    std::shared_ptr<detail::State<T>> state_;
};

// A view of the signal. Copies are further views of the same signal; the
// sender's `send` fails once every view is gone.
template <class T>
class Receiver {
public:
    Receiver(const Receiver& other) : state_(other.state_) { attach(); }
    Receiver(Receiver&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Receiver& operator=(Receiver other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Receiver() { detach(); }

    // The outcome without waiting: nothing while the signal is pending.
    std::optional<Result<T, Canceled>> poll() const {
        if (!state_) return Result<T, Canceled>(Err{Canceled{}});
        std::lock_guard lock(state_->mu);
        return state_->outcome_locked();
    }

    // Waits on the current event loop until the signal fires or is canceled.
    // Cancelling the waiting coroutine (for example losing a race) ends it
    // with asio::error::operation_aborted.
    asio::awaitable<Result<T, Canceled>> wait() const {
        const auto state = state_;
        if (!state) co_return Err{Canceled{}};
        asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
        auto waiter = std::make_shared<detail::Waiter>(detail::Waiter{timer.get_executor(), &timer});
        {
            std::lock_guard lock(state->mu);
            if (auto outcome = state->outcome_locked()) co_return std::move(*outcome);
            state->waiters.push_back(waiter);
        }
        Parked parked{state, waiter};
        std::error_code ec;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        {
            std::lock_guard lock(state->mu);
            if (auto outcome = state->outcome_locked()) co_return std::move(*outcome);
        }
        throw asio::system_error(asio::error::operation_aborted);
    }

    // Blocks the calling thread until the signal fires or is canceled. Never
    // call it on an event loop thread.
    Result<T, Canceled> blocking_wait() const {
        if (!state_) return Err{Canceled{}};
        std::unique_lock lock(state_->mu);
        state_->cv.wait(lock, [&] { return state_->phase != detail::State<T>::Phase::Pending; });
        return *state_->outcome_locked();
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>();
    explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) { attach(); }

    // Unparks a waiter when its coroutine resumes or its frame is destroyed.
    struct Parked {
        std::shared_ptr<detail::State<T>> state;
        std::shared_ptr<detail::Waiter> waiter;
        ~Parked() {
            std::lock_guard lock(state->mu);
            waiter->timer = nullptr;
            state->waiters.remove(waiter);
        }
    };

    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mu);
        ++state_->receivers;
    }
    void detach() {
        auto state = std::exchange(state_, nullptr);
        if (!state) return;
        std::lock_guard lock(state->mu);
        --state->receivers;
    }

    std::shared_ptr<detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace oneshot

// The stop and flush signals carry nothing.
using SignalSender = oneshot::Sender<Unit>;
using SignalReceiver = oneshot::Receiver<Unit>;

}  // namespace zanthagent::agent::async
