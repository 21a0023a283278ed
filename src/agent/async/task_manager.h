// The agent's handle on its background thread: the stop and flush signals and
// the thread itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "agent/async/background_processor.h"
#include "agent/async/oneshot.h"
#include "agent/async/thread.h"
#include "util/result.h"

namespace zanthagent::agent::async {

// What the background thread's body receives besides its own inputs.
struct BackgroundSignals {
    SignalReceiver stop;
    SignalReceiver flush;
    StartStatusSender start_status;
};

// Each member is taken out by its one user and used at most once.
class AsyncTaskManager {
public:
    std::optional<SignalSender> stop_signal;
    std::optional<SignalSender> flush_signal;
    std::optional<JoinHandle> join_handle;

    // Starts the thread "zanth-event-loop" running `body` and blocks until the
    // body reports its start status. Fails with "Failed to start background
    // tasks because the thread failed to spawn: " + the system's text, or
    // "Background processor failed to start " + the reason when the body
    // ends without reporting ("oneshot canceled", followed by ": " and the
    // fault that ended it, if one did) or reports what of its event loop and
    // tasks could not be set up.
    template <class Body>
    static Result<AsyncTaskManager, std::string> start(Body body) {
        auto shared = std::make_shared<Body>(std::move(body));
        return start_thread([shared](BackgroundSignals signals) { (*shared)(std::move(signals)); });
    }

private:
    static Result<AsyncTaskManager, std::string> start_thread(std::function<void(BackgroundSignals)> body);
};

}  // namespace zanthagent::agent::async
