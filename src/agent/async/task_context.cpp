/*
 * Gives task passes three ways to deal with a response: keep only its status, discard its body, or
 * read the body whole. handle_status wraps the virtual handle_response and hands the body on
 * unread. drain_body and read_body both nest one race in another, body read against timer against
 * stop signal, and go on only once the losers have been cancelled and wound down.
 */
#include "agent/async/race.h"
#include "agent/async/task.h"
#include "agent/async/timer.h"

namespace zanthagent::agent::async {

asio::awaitable<Result<StatusResponse, IoError>> TaskContext::handle_status(client::PendingResponse request,
                                                                          std::chrono::nanoseconds limit,
                                                                          std::string name) {
    auto response = co_await handle_response(std::move(request), limit, std::move(name));
    if (!response) co_return Err{std::move(response.error())};
    co_return StatusResponse{response->status, std::move(response->body)};
}

asio::awaitable<void> TaskContext::drain_body(client::ResponseBody body, std::chrono::nanoseconds limit) {
    // A read that loses the race is cancelled, which abandons its unfinished exchange.
    (void)co_await race(body.read_all(), race(sleep_for(limit), get_stop_signal_poller()));
}

asio::awaitable<Result<std::string, IoError>> TaskContext::read_body(client::IncomingResponse& response,
                                                                   std::chrono::steady_clock::time_point deadline,
                                                                   std::string name) {
    // A deadline already passed gives a negative wait, for example -200 ms, which the timer
    // completes at once.
    const auto left = deadline - std::chrono::steady_clock::now();
    auto first = co_await race(response.body.read_all(), race(sleep_for(left), get_stop_signal_poller()));
    if (first.index() == 0) {
        auto& read = std::get<0>(first);
        if (read) co_return std::move(*read);
        co_return Err{IoError{IoErrorKind::Other, std::move(read.error().message)}};
    }
    // The read lost, so the inner index tells who won: 0 is the timer, 1 the stop signal.
    auto& interrupted = std::get<1>(first);
    if (interrupted.index() == 1) co_return Err{IoError{IoErrorKind::TimedOut, "Interrupted by agent shutdown"}};
    auto& slept = std::get<0>(interrupted);
    // A timer that failed has not measured the limit, so this is kind Other and not TimedOut.
    if (!slept) co_return Err{IoError{IoErrorKind::Other, name + ": " + slept.error()}};
    co_return Err{IoError{IoErrorKind::TimedOut, "Client for " + name + " timed out while reading the body"}};
}

}  // namespace zanthagent::agent::async
