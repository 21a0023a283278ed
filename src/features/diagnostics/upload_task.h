// The background task that builds queued diagnostics requests and uploads the packages, one per
// pass; the file work (building, opening, reading, deleting) runs on the client's file pool. A
// failed upload is queued again and tried after a delay, a bounded number of times; the archive of
// a package that never got through is then deleted.
#pragma once

#include <chrono>
#include <memory>

#include "agent/async/task.h"
#include "agent/client/input_rest.h"
#include "agent/logging/logger_delegate.h"
#include "features/diagnostics/diagnostics.h"

namespace zanthagent::features::diagnostics {

struct UploadTuning {
    std::chrono::nanoseconds request_timeout = std::chrono::seconds(60);
    std::chrono::nanoseconds idle_delay = std::chrono::seconds(60);
    std::chrono::nanoseconds retry_delay = std::chrono::seconds(60);
    unsigned max_attempts = 5;

    static UploadTuning demo() {
        return {std::chrono::seconds(5), std::chrono::milliseconds(50), std::chrono::milliseconds(50), 5};
    }
};

class DiagnosticsUploadTask final : public agent::async::ClientTask {
public:
    DiagnosticsUploadTask(agent::client::input_rest::InputRestClient client, std::shared_ptr<const Diagnostics> diagnostics,
                          DiagnosticsReceiver receiver, DiagnosticsSender retry, UploadTuning tuning,
                          agent::logging::Logger logger);

    asio::awaitable<agent::async::TaskResult> run(std::unique_ptr<agent::async::TaskContext> context) override;

private:
    // After a failed attempt: queued again, or deleted once the attempts are used up.
    asio::awaitable<void> retry_or_drop(DiagnosticsPackage package, const std::string& failure);

    agent::client::input_rest::InputRestClient client_;
    std::shared_ptr<const Diagnostics> diagnostics_;
    DiagnosticsReceiver receiver_;
    DiagnosticsSender retry_;
    UploadTuning tuning_;
    agent::logging::Logger logger_;
};

}  // namespace zanthagent::features::diagnostics
