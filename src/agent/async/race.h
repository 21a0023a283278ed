// Combinators over coroutines: race two and keep the first, chain one after another.
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "agent/async/oneshot.h"

namespace zanthagent::agent::async {

namespace detail {

template <class T>
using Slot = std::conditional_t<std::is_void_v<T>, Unit, T>;

// Every branch of a race completes with a default-constructible value.
template <class T>
asio::awaitable<std::optional<Slot<T>>> race_branch(asio::awaitable<T> work) {
    if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
        co_return Unit{};
    } else {
        co_return co_await std::move(work);
    }
}

}  // namespace detail

// Runs `a` and `b` side by side on the current loop and completes with the
// value of whichever finishes first (index 0 for `a`, a void branch gives
// Unit). The other is cancelled, and the race completes only once it has
// wound down, so neither outlives the race. A fault in the winner is rethrown.
template <class A, class B>
asio::awaitable<std::variant<detail::Slot<A>, detail::Slot<B>>> race(asio::awaitable<A> a, asio::awaitable<B> b) {
    using Out = std::variant<detail::Slot<A>, detail::Slot<B>>;
    auto ex = co_await asio::this_coro::executor;
    auto [order, fault_a, value_a, fault_b, value_b] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(ex, detail::race_branch(std::move(a)), asio::experimental::deferred),
            asio::co_spawn(ex, detail::race_branch(std::move(b)), asio::experimental::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    if (order[0] == 0) {
        if (fault_a) std::rethrow_exception(fault_a);
        co_return Out(std::in_place_index<0>, std::move(*value_a));
    }
    if (fault_b) std::rethrow_exception(fault_b);
    co_return Out(std::in_place_index<1>, std::move(*value_b));
}

// Awaits `first`, then the coroutine that `next` makes of its value.
template <class A, class F>
auto chain(asio::awaitable<A> first, F next) -> std::invoke_result_t<F, A> {
    co_return co_await next(co_await std::move(first));
}

}  // namespace zanthagent::agent::async
