/*
 * Builds the waits of background tasks on `interruptable`, which ends at the timer or the stop
 * signal, whichever comes first. `timeout` gives success for both, so its result does not tell a
 * caller that the agent is stopping. `handle_response` races a request against the same wait and
 * reports either ending as a timeout.
 */
#include "agent/async/event_loop_task_context.h"

#include "agent/async/race.h"
#include "agent/async/timer.h"

namespace zanthagent::agent::async {

namespace {
constexpr std::string_view kTarget = "zanthagent::agent::async";
}

// Both parameters are taken by value, so the coroutine owns them and does not depend on the
// context that started it.
asio::awaitable<void> poll_stop_signal(SignalReceiver stop, logging::Logger logger) {
    const auto outcome = co_await stop.wait();
    if (!outcome) {
        logger->log(logging::Level::Error, kTarget,
                    "Error polling stop signal from channel " + std::string(Canceled::text) + ", background task stopping.");
    }
}

asio::awaitable<void> EventLoopTaskContext::get_stop_signal_poller() {
    return poll_stop_signal(stop_, logger_);
}

asio::awaitable<Result<Unit, std::string>> EventLoopTaskContext::interruptable(std::chrono::nanoseconds duration) {
    // Index 0 is the timer, the only side that can yield an error; index 1 is the stop signal and
    // falls through to success.
    auto first = co_await race(sleep_for(duration), get_stop_signal_poller());
    if (first.index() == 0) {
        auto& slept = std::get<0>(first);
        if (!slept) co_return Err{"Delay future returned an error: " + slept.error()};
    }
    co_return Unit{};
}

asio::awaitable<TaskResult> EventLoopTaskContext::timeout(std::chrono::nanoseconds duration) {
    auto waited = co_await interruptable(duration);
    // A timer that fails is also reported with the kind `TimedOut`; the text carries the actual
    // cause.
    if (!waited) co_return Err{IoError{IoErrorKind::TimedOut, std::move(waited.error())}};
    co_return Unit{};
}

asio::awaitable<Result<client::Response, IoError>> EventLoopTaskContext::handle_response(client::PendingResponse request,
                                                                                         std::chrono::nanoseconds limit,
                                                                                         std::string name) {
    auto first = co_await race(std::move(request), interruptable(limit));
    if (first.index() == 0) {
        auto& answered = std::get<0>(first);
        if (answered) co_return std::move(*answered);
        co_return Err{IoError{IoErrorKind::Other, name + ": " + answered.error().message}};
    }
    auto& interrupted = std::get<1>(first);
    // A successful wait means that no answer came in time or that the stop signal fired. With a
    // limit of 5 s and a stop after 1 s, this error is returned after 1 s.
    if (interrupted) co_return Err{IoError{IoErrorKind::TimedOut, "Client for " + name + " timed out while connecting"}};
    co_return Err{IoError{IoErrorKind::TimedOut, name + ": " + interrupted.error()}};
}

std::unique_ptr<TaskContext> EventLoopTaskContext::box_clone() const {
    // The clone holds a further view of the same stop signal, so its waits end together with those
    // of the original.
    return std::make_unique<EventLoopTaskContext>(logger_, stop_);
}

}  // namespace zanthagent::agent::async
