/*
 * Starts the background thread and turns its start report into either a manager or an error text.
 * Three oneshot channels link the two threads: stop and flush lead into the body, the start status
 * leads back. The caller blocks on the status, so a manager exists only after the body has
 * reported success.
 */
#include "agent/async/task_manager.h"

namespace zanthagent::agent::async {

Result<AsyncTaskManager, std::string> AsyncTaskManager::start_thread(std::function<void(BackgroundSignals)> body) {
    auto [stop_tx, stop_rx] = oneshot::channel<Unit>();
    auto [flush_tx, flush_rx] = oneshot::channel<Unit>();
    auto [status_tx, status_rx] = oneshot::channel<StartStatus>();

    // std::function needs a copyable callable, so the signals travel behind a shared pointer and
    // the thread moves them out once.
    auto signals = std::make_shared<std::optional<BackgroundSignals>>(
        BackgroundSignals{std::move(stop_rx), std::move(flush_rx), std::move(status_tx)});
    auto spawned = spawn_named_thread("zanth-event-loop", [body = std::move(body), signals]() mutable {
        BackgroundSignals mine = std::move(**signals);
        signals->reset();
        body(std::move(mine));
    });
    if (!spawned) {
        return Err{"Failed to start background tasks because the thread failed to spawn: " + spawned.error()};
    }
    signals.reset();

    // An empty result means the status sender went away without a report.
    auto status = status_rx.blocking_wait();
    if (!status || !status->ok()) {
        // The thread has given up (or is giving up): let it end, then report.
        std::string reason = status ? *status->failure : std::string(Canceled::text);
        { [[maybe_unused]] SignalSender dropped = std::move(stop_tx); }
        // A thread that gave up through a fault tells what it was.
        if (auto joined = spawned->join(); !status && !joined) reason += ": " + joined.error();
        // A body that throws "boom" before reporting gives "Background processor failed to start
        // oneshot canceled: boom".
        return Err{"Background processor failed to start " + reason};
    }
    AsyncTaskManager manager;
    manager.stop_signal.emplace(std::move(stop_tx));
    manager.flush_signal.emplace(std::move(flush_tx));
    manager.join_handle.emplace(std::move(*spawned));
    return manager;
}

}  // namespace zanthagent::agent::async
