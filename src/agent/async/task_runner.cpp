/*
 * Drives one background task as a loop of passes on the event loop. Each turn polls the stop
 * signal, runs a pass with its own clone of the context, and then yields to the loop. Exceptions
 * from a pass are turned into an ordinary error result, so the loop has a single failure path.
 */
#include "agent/async/task_runner.h"

#include <exception>
#include <optional>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace zanthagent::agent::async {

namespace {

constexpr std::string_view kTarget = "zanthagent::agent::async";

// Runs one pass; a fault becomes the pass's error.
asio::awaitable<TaskResult> run_contained(ClientTask& task, const TaskContext& context, const logging::Logger& logger) {
    std::string fault;
    try {
        // Awaiting inside the try block matters: returning the awaitable unawaited would let a
        // fault surface outside the handlers.
        co_return co_await task.run(context.box_clone());
    } catch (const std::exception& e) {
        fault = e.what();
    } catch (...) {
        fault = "unknown exception";
    }
    // A fault "bad" is logged twice: here, and by the loop as "Background task signalled an error:
    // Background task runner panicked: bad".
    std::string line = "Background task runner panicked: " + fault;
    logger->log(logging::Level::Error, kTarget, line);
    co_return Err{IoError{IoErrorKind::Other, std::move(line)}};
}

}  // namespace

asio::awaitable<TaskResult> run_background_task(std::unique_ptr<ClientTask> task, std::unique_ptr<TaskContext> context,
                                                SignalReceiver stop, logging::Logger logger) {
    for (;;) {
        // No value means the signal is still pending; a value holds either the signal or the news
        // that its sender is gone.
        if (const auto polled = stop.poll()) {
            if (*polled) {
                if (logger->enabled(logging::Level::Debug)) {
                    logger->log(logging::Level::Debug, kTarget, "s2 poll result: stop signal fired");
                }
            } else {
                logger->log(logging::Level::Error, kTarget,
                            "Error polling stop signal from channel " + std::string(Canceled::text) +
                                ", background task stopping.");
            }
            // Both endings count as success, since the task itself did not fail.
            co_return Unit{};
        }
        auto outcome = co_await run_contained(*task, *context, logger);
        if (!outcome) {
            logger->log(logging::Level::Error, kTarget, "Background task signalled an error: " + outcome.error().message);
            co_return outcome;
        }
        // A pass that never waits must not starve the other tasks or the stop watcher.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
}

}  // namespace zanthagent::agent::async
