// The background application-firewall inspection: takes the records that
// host threads queued, one per pass, and submits the events their inspection
// yields.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "agent/async/task.h"
#include "agent/channel/bounded_channel.h"
#include "agent/eventsender/event_sender.h"
#include "agent/inspection_record.h"
#include "agent/logging/logger_delegate.h"
#include "events/event.h"

namespace zanthagent::agent::appfirewall {

// Inspects one record with the inspector in force at the time of the call
// and gives the application-sensor events of its detections, in order.
using RecordInspection = std::function<std::vector<events::EventPtr>(const InspectionRecord&)>;

class AppFirewallTask final : public async::ClientTask {
public:
    static constexpr std::chrono::milliseconds kDefaultPollInterval{45};
    static constexpr std::chrono::microseconds kPauseAfterRecord{50};

    AppFirewallTask(channel::Receiver<InspectionRecord> inspections, eventsender::RefactoredEventSender event_sender,
                    RecordInspection inspect, std::optional<std::uint64_t> poll_interval_override_ms,
                    logging::Logger logger);

    // Inspects one waiting record, or waits the poll interval when there is
    // none; fails once every sending end of the queue is gone.
    asio::awaitable<async::TaskResult> run(std::unique_ptr<async::TaskContext> context) override;

private:
    channel::Receiver<InspectionRecord> inspections_;
    eventsender::RefactoredEventSender event_sender_;
    RecordInspection inspect_;
    std::chrono::milliseconds poll_interval_;
    logging::Logger logger_;
};

}  // namespace zanthagent::agent::appfirewall
