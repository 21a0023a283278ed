// The event loop of the background thread: runs every task until the stop signal.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "agent/async/oneshot.h"
#include "agent/async/task.h"
#include "agent/logging/logger_delegate.h"

namespace zanthagent::agent::async {

// What the background thread reports once, when its loop turns or could not be built.
struct StartStatus {
    // Absent on success; else why the event loop could not be built.
    std::optional<std::string> failure;

    bool ok() const { return !failure.has_value(); }
    std::string debug() const { return failure ? "Failed(" + *failure + ")" : "Started"; }
};

using StartStatusSender = oneshot::Sender<StartStatus>;
using StartStatusReceiver = oneshot::Receiver<StartStatus>;

using TaskList = std::vector<std::unique_ptr<ClientTask>>;
// Builds the tasks once the loop exists; the executor is the loop's, for the
// service clients the tasks use.
using TaskFactory = std::function<TaskList(const asio::any_io_executor&)>;

class BackgroundProcessor {
public:
    // Builds the event loop and the tasks, spawns the start notifier then one
    // runner per task in list order, and runs the loop on the calling thread
    // until `stop` fires (or its sender goes away). Whatever the tasks still
    // have in progress is then discarded with the loop.
    static void run(const TaskFactory& make_tasks, SignalReceiver stop, StartStatusSender start_status,
                    const logging::Logger& logger);
};

}  // namespace zanthagent::agent::async
