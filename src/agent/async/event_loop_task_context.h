// The task context of the background event loop: waits raced against the
// agent's stop signal.
#pragma once

#include "agent/async/task.h"
#include "agent/logging/logger_delegate.h"

namespace zanthagent::agent::async {

class EventLoopTaskContext final : public TaskContext {
public:
    EventLoopTaskContext(logging::Logger logger, SignalReceiver stop) : logger_(std::move(logger)), stop_(std::move(stop)) {}

    asio::awaitable<void> get_stop_signal_poller() override;
    asio::awaitable<Result<client::IncomingResponse, IoError>> handle_response(client::PendingResponse request,
                                                                               std::chrono::nanoseconds limit,
                                                                               std::string name) override;
    asio::awaitable<TaskResult> timeout(std::chrono::nanoseconds duration) override;
    std::unique_ptr<TaskContext> box_clone() const override;

private:
    // Completes after `duration` or on the stop signal; fails only when the timer does.
    asio::awaitable<Result<Unit, std::string>> interruptable(std::chrono::nanoseconds duration);

    logging::Logger logger_;
    SignalReceiver stop_;
};

// Waits for `stop`; a stop signal whose sender went away unfired is logged
// and counts as fired.
asio::awaitable<void> poll_stop_signal(SignalReceiver stop, logging::Logger logger);

}  // namespace zanthagent::agent::async
