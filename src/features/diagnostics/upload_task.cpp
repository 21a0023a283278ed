#include "features/diagnostics/upload_task.h"

#include <system_error>

#include "agent/client/file_body.h"
#include "agent/client/status.h"

namespace zanthagent::features::diagnostics {

using agent::logging::Level;

DiagnosticsUploadTask::DiagnosticsUploadTask(agent::client::input_rest::InputRestClient client,
                                             std::shared_ptr<const Diagnostics> diagnostics,
                                             DiagnosticsReceiver receiver, DiagnosticsSender retry,
                                             UploadTuning tuning, agent::logging::Logger logger)
    : client_(std::move(client)),
      diagnostics_(std::move(diagnostics)),
      receiver_(std::move(receiver)),
      retry_(std::move(retry)),
      tuning_(tuning),
      logger_(logger ? std::move(logger) : agent::logging::noop_logger()) {}

void DiagnosticsUploadTask::retry_or_drop(DiagnosticsPackage package, const std::string& failure) {
    package.attempts += 1;
    if (package.attempts >= tuning_.max_attempts) {
        std::error_code ec;
        std::filesystem::remove(package.archive, ec);
        logger_->log(Level::Error, kTarget, failure + ": Giving up after " + std::to_string(package.attempts) +
                                                " attempts, package deleted");
        return;
    }
    switch (retry_.try_send(std::move(package))) {
        case agent::channel::SendStatus::Ok:
            logger_->log(Level::Error, kTarget, failure + ": Queued for retry");
            return;
        case agent::channel::SendStatus::Full:
            logger_->log(Level::Error, kTarget, failure + ": Failed to queue for retry: queue full");
            return;
        case agent::channel::SendStatus::Closed:
            logger_->log(Level::Error, kTarget, failure + ": Failed to queue for retry: queue closed");
            return;
    }
}

asio::awaitable<agent::async::TaskResult> DiagnosticsUploadTask::run(std::unique_ptr<agent::async::TaskContext> context) {
    auto package = receiver_.try_recv();
    if (!package) co_return co_await context->timeout(tuning_.idle_delay);

    if (package->archive.empty()) {
        // A request from a policy update: built here, on the background thread.
        auto archive = diagnostics_ ? diagnostics_->build_package(package->requested) : std::nullopt;
        if (!archive) co_return agent::async::Unit{};
        package->archive = std::move(*archive);
    }

    auto file = agent::client::FileBody::open(package->archive.string());
    if (!file) {
        logger_->log(Level::Error, kTarget, file.error());
        co_return agent::async::Unit{};
    }
    auto started = client_.upload_diagnostics(std::move(file).value(), package->requested.seconds);
    if (!started) {
        logger_->log(Level::Error, kTarget, started.error());
        co_return agent::async::Unit{};
    }
    auto response = co_await context->handle_response(std::move(started).value(), tuning_.request_timeout, "diagnostics");
    std::string failure;
    if (!response) {
        failure = response.error().message;
    } else if (response.value().status == 200) {
        logger_->log(Level::Info, kTarget, "Package upload succeeded for \"" + package->archive.string() + "\"");
        co_return agent::async::Unit{};
    } else {
        failure = "Package upload failed. Received status code: " +
                  agent::client::status_display(response.value().status);
    }
    retry_or_drop(std::move(*package), failure);
    // A failed upload waits before the queue is looked at again.
    co_return co_await context->timeout(tuning_.retry_delay);
}

}  // namespace zanthagent::features::diagnostics
