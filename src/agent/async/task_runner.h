// The loop that drives one background task on the event loop.
#pragma once

#include <memory>

#include <asio/awaitable.hpp>

#include "agent/async/task.h"
#include "agent/logging/logger_delegate.h"

namespace zanthagent::agent::async {

// Runs `task` pass after pass with clones of `context` until the stop signal
// has fired (checked before each pass, without waiting) or a pass fails. A
// fault thrown by a pass is contained and ends the task like a failure. Other
// runners on the loop go on either way.
asio::awaitable<TaskResult> run_background_task(std::unique_ptr<ClientTask> task, std::unique_ptr<TaskContext> context,
                                                SignalReceiver stop, logging::Logger logger);

}  // namespace zanthagent::agent::async
