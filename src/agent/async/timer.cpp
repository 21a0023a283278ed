/*
 * Provides the event loop's delay, as a timer local to the coroutine whose outcome is split into
 * elapsed, failed and cancelled.
 */
#include "agent/async/timer.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace zanthagent::agent::async {

asio::awaitable<Result<Unit, std::string>> sleep_for(std::chrono::nanoseconds duration) {
    // expires_after saturates, so even an enormous duration is a valid wait.
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(duration);
    std::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // Cancellation is thrown rather than returned, so a caller cannot take an abandoned wait for a
    // timer failure or an elapsed delay.
    if (ec == asio::error::operation_aborted) throw asio::system_error(ec);
    if (ec) co_return Err{ec.message()};
    co_return Unit{};
}

}  // namespace zanthagent::agent::async
