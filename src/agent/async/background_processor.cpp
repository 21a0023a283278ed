/*
 * Sets up the event loop on the calling thread, builds the tasks with its executor, queues the
 * coroutines and then drives them until the stop signal. Nothing that is spawned executes before
 * `loop->run`, so the setup finishes undisturbed. Up to that point a failure is reported through
 * the start status and ends the call early; afterwards the first queued coroutine reports success.
 * The queued coroutines refer to locals and arguments of `run`, which stay valid because the loop
 * is destroyed before it returns.
 */
#include "agent/async/background_processor.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "agent/async/event_loop.h"
#include "agent/async/event_loop_task_context.h"
#include "agent/async/task_runner.h"

namespace zanthagent::agent::async {

namespace {

constexpr std::string_view kTarget = "zanthagent::agent::async";

void trace(const logging::Logger& logger, std::string_view message) {
    if (logger->enabled(logging::Level::Trace)) logger->log(logging::Level::Trace, kTarget, message);
}

}  // namespace

void BackgroundProcessor::run(const TaskFactory& make_tasks, SignalReceiver stop, StartStatusSender start_status,
                              const logging::Logger& logger) {
    trace(logger, "Creating background processor.");
    // Whatever cannot be set up is reported with its cause, so that the agent's creation can say it.
    auto failed = [&](const std::string& reason) {
        // This uses `start_status`, so it may be called only until the sender is moved into the
        // start notifier below.
        logger->log(logging::Level::Error, kTarget, "Background processor could not be created " + reason);
        if (auto sent = start_status.send(StartStatus{reason}); !sent) {
            logger->log(logging::Level::Error, kTarget,
                        "Failed to send unsuccessful client start status: " + sent.error().debug());
        }
    };
    auto created = EventLoop::create();
    if (!created) return failed(created.error());
    std::unique_ptr<EventLoop> loop = std::move(created.value());
    {
        TaskList tasks;
        // The factory is caller-supplied code. An exception from it becomes a failed start status,
        // so whoever waits for the start gets the reason.
        try {
            tasks = make_tasks(loop->executor());
        } catch (const std::exception& e) {
            return failed(e.what());
        } catch (...) {
            return failed("unknown exception");
        }
        trace(logger, "Starting background processor event loop thread.");

        // Spawned first, so the start status goes out once the loop turns.
        asio::co_spawn(
            loop->context(),
            [&logger, sender = std::move(start_status)]() mutable -> asio::awaitable<void> {
                // Sending fails when no receiver is left. That is only logged, and the tasks run
                // all the same.
                if (auto sent = sender.send(StartStatus{}); !sent) {
                    logger->log(logging::Level::Error, kTarget,
                                "Failed to send successful client start status: " + sent.error().debug());
                } else {
                    trace(logger, "Client background thread started successfully.");
                }
                co_return;
            },
            asio::detached);
        for (auto& task : tasks) {
            // Each runner gets its own context and its own copies of the stop receiver, all of
            // them views of the same signal, so one firing reaches every task.
            auto runner = run_background_task(std::move(task), std::make_unique<EventLoopTaskContext>(logger, stop), stop, logger);
            asio::co_spawn(
                loop->context(),
                [runner = std::move(runner)]() mutable -> asio::awaitable<void> { (void)co_await std::move(runner); },
                asio::detached);
        }
        // The stop watcher ends the loop both when the signal fires and when its sender goes away,
        // the latter with an error logged. Its pending wait also counts as work for the loop, so
        // `run` does not return early even if the task list is empty or all tasks have finished.
        asio::co_spawn(
            loop->context(),
            [&logger, &loop, stop]() -> asio::awaitable<void> {
                if (auto fired = co_await stop.wait(); !fired) {
                    logger->log(logging::Level::Error, kTarget, "block_on returned an error: " + std::string(Canceled::text));
                }
                loop->stop();
            },
            asio::detached);
    }
    // Blocks here until the watcher stops the loop. A fault that escapes a handler is logged and
    // the loop carries on with the rest.
    loop->run([&](const char* fault) {
        logger->log(logging::Level::Error, kTarget, std::string("Background event loop handler failed: ") + fault);
    });
    // Destroying the loop destroys the unfinished coroutines and the tasks they own.
    loop.reset();
}

}  // namespace zanthagent::agent::async
