// What an agent hands to its background thread "zanth-event-loop", and the thread's body.
#pragma once

#include <memory>

#include "agent/async/task_manager.h"
#include "agent/eventsender/event_sender.h"
#include "agent/logging/logger_delegate.h"
#include "agent/logging/throttled_line.h"
#include "agent/queues.h"
#include "agent/config_text.h"

namespace zanthagent::features {
class Features;
}  // namespace zanthagent::features

namespace zanthagent::agent {

// Everything the background tasks work with. The receiving ends here are the only ones of their
// queues: once the thread has ended and dropped them, every offer on the host side finds its
// queue closed.
struct BackgroundParts {
    // The thread's own copy of the configuration.
    AgentConfig config;
    logging::Logger logger;
    // The feature set shared with the agent (the application-firewall inspector, path discovery,
    // metrics and policy updates all go through it).
    std::shared_ptr<features::Features> features;
    // A copy of the agent's event sender, for the tasks that report events themselves.
    eventsender::RefactoredEventSender event_sender;
    // The agent's warning that an inspection ran out of pattern matching.
    std::shared_ptr<const logging::ThrottledLine> inspection_ran_out;

    EventQueueReceiver events;
    SanitizedEventReceiver sanitized_events;
    InspectionReceiver inspections;
    DiagnosticsReceiver diagnostics;
    // A further sending end of the diagnostics queue, for re-queuing a failed upload.
    DiagnosticsSender diagnostics_retry;
    DiscoveredPathReceiver discovered_paths;
};

// The body of the background thread: builds the service clients and the background tasks from
// `parts` and runs them on one event loop until the stop signal fires (or its sender is dropped).
// Reports its start status through `signals.start_status` once the loop turns, or the reason it
// could not be set up. The flush signal belongs to the event sending task.
void run_thread_body(BackgroundParts parts, async::BackgroundSignals signals);

}  // namespace zanthagent::agent
