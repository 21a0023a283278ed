/*
 * Each call of `run` makes one pass: it takes at most one record without blocking, has it
 * inspected, sends the resulting events in order and ends with a wait on the context. The outcome
 * of that wait becomes the outcome of the pass, and repeating the pass is left to the caller. A
 * closed queue is the one case that fails without waiting.
 */
#include "agent/appfirewall/appfirewall_task.h"

namespace zanthagent::agent::appfirewall {

namespace {
constexpr std::string_view kTarget = "zanthagent::agent::appfirewall";
}  // namespace

// An override replaces the default interval whatever its value, so 0 is honoured and does not mean
// "use the default".
AppFirewallTask::AppFirewallTask(channel::Receiver<InspectionRecord> inspections,
                                 eventsender::RefactoredEventSender event_sender, RecordInspection inspect,
                                 std::optional<std::uint64_t> poll_interval_override_ms, logging::Logger logger)
    : inspections_(std::move(inspections)),
      event_sender_(std::move(event_sender)),
      inspect_(std::move(inspect)),
      poll_interval_(poll_interval_override_ms ? std::chrono::milliseconds(*poll_interval_override_ms)
                                               : kDefaultPollInterval),
      logger_(std::move(logger)) {}

asio::awaitable<async::TaskResult> AppFirewallTask::run(std::unique_ptr<async::TaskContext> context) {
    InspectionRecord record;
    switch (inspections_.try_recv(record)) {
        case channel::RecvStatus::Item: break;
        case channel::RecvStatus::Empty: co_return co_await context->timeout(poll_interval_);
        case channel::RecvStatus::Closed: {
            std::string line = "Send channel closed: receiving on a closed channel";
            logger_->log(logging::Level::Error, kTarget, line);
            co_return Err{async::IoError{async::IoErrorKind::Other, std::move(line)}};
        }
    }
    if (logger_->enabled(logging::Level::Trace)) {
        logger_->log(logging::Level::Trace, kTarget,
                     "Appfirewall background task received request/response object to inspect.");
    }
    // With no inspection function set, the record is still taken off the queue and then dropped.
    if (inspect_) {
        for (auto& event : inspect_(record)) event_sender_.send(std::move(event));
    }
    // This pause is much shorter than the default poll interval, so a backlog drains quickly: 100
    // waiting records add about 5 ms of pauses instead of 4.5 s. Waiting at all lets other tasks
    // on the loop's single thread have their turn.
    co_return co_await context->timeout(kPauseAfterRecord);
}

}  // namespace zanthagent::agent::appfirewall
