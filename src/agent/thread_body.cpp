// The background thread's body: for now an event loop without tasks that runs until the stop
// signal, holding the queues' receiving ends so that host-side offers see them open.
#include "agent/async/background_processor.h"
#include "agent/background_parts.h"

namespace zanthagent::agent {

void run_thread_body(BackgroundParts parts, async::BackgroundSignals signals) {
    async::BackgroundProcessor::run([](const asio::any_io_executor&) { return async::TaskList{}; },
                                    std::move(signals.stop), std::move(signals.start_status), parts.logger);
}

}  // namespace zanthagent::agent
