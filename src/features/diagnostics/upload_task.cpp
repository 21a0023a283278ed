/*
 * Each pass of run takes at most one package off the queue, makes sure it has an archive on disk,
 * opens that archive and uploads it. The package carries its archive path and attempt count along,
 * so one that was queued again goes straight to the upload without a second build. A request that
 * gets no response, or a status other than 200, ends in retry_or_drop, which hands the package to
 * the retry sender or deletes its archive. Failures before the request has started are logged and
 * end the pass without a retry.
 */
#include "features/diagnostics/upload_task.h"

#include <system_error>

#include "agent/client/file_body.h"
#include "agent/client/status.h"

namespace zanthagent::features::diagnostics {

using agent::logging::Level;

// A null logger is replaced by the no-op one, so the other methods use logger_ without a check.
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

// Counts the failed attempt before testing the limit. With max_attempts 5, a package that arrives
// with 3 attempts is queued again with 4, while one that arrives with 4 reaches 5 and has its
// archive deleted.
asio::awaitable<void> DiagnosticsUploadTask::retry_or_drop(DiagnosticsPackage package, const std::string& failure) {
    package.attempts += 1;
    if (package.attempts >= tuning_.max_attempts) {
        // Removed by the file pool, like every file operation of the task.
        auto removing = client_.file_pool().run([archive = package.archive] {
            // With an error_code, remove reports a file system error here instead of throwing out
            // of the pool job.
            std::error_code ec;
            return std::filesystem::remove(archive, ec);
        });
        (void)co_await std::move(removing);
        logger_->log(Level::Error, kTarget, failure + ": Giving up after " + std::to_string(package.attempts) +
                                                " attempts, package deleted");
        co_return;
    }
    switch (retry_.try_send(std::move(package))) {
        case agent::channel::SendStatus::Ok:
            logger_->log(Level::Error, kTarget, failure + ": Queued for retry");
            co_return;
        case agent::channel::SendStatus::Full:
            logger_->log(Level::Error, kTarget, failure + ": Failed to queue for retry: queue full");
            co_return;
        case agent::channel::SendStatus::Closed:
            logger_->log(Level::Error, kTarget, failure + ": Failed to queue for retry: queue closed");
            co_return;
    }
}

asio::awaitable<agent::async::TaskResult> DiagnosticsUploadTask::run(std::unique_ptr<agent::async::TaskContext> context) {
    auto package = receiver_.try_recv();
    if (!package) co_return co_await context->timeout(tuning_.idle_delay);

    // The build (copying logs and cache, compressing) and opening the archive run on the file
    // pool, as does streaming it: the event loop's thread does no file work.
    agent::client::FilePool& pool = client_.file_pool();
    if (package->archive.empty()) {
        // A request from a policy update.
        auto building = pool.run([diagnostics = diagnostics_, requested = package->requested] {
            return diagnostics ? diagnostics->build_package(requested) : std::nullopt;
        });
        auto built = co_await std::move(building);
        if (!built) {
            logger_->log(Level::Error, kTarget, "Failed to create a diagnostics package: " + built.error());
            co_return agent::async::Unit{};
        }
        // No error but no package either: diagnostics_ is null or build_package returned nothing.
        // The pass ends without a log line.
        if (!*built) co_return agent::async::Unit{};
        package->archive = std::move(**built);
    }

    auto opening = pool.run([archive = package->archive] { return agent::client::FileBody::open(archive.string()); });
    auto opened = co_await std::move(opening);
    // There are two layers of result: the outer one comes from the pool job, the inner one from
    // FileBody::open, and each carries its own error text.
    if (!opened || !*opened) {
        logger_->log(Level::Error, kTarget, opened ? opened->error() : opened.error());
        co_return agent::async::Unit{};
    }
    auto started = client_.upload_diagnostics(std::move(**opened), package->requested.seconds);
    if (!started) {
        logger_->log(Level::Error, kTarget, started.error());
        co_return agent::async::Unit{};
    }
    auto response = co_await context->handle_status(std::move(started).value(), tuning_.request_timeout, "diagnostics");
    std::string failure;
    if (!response) {
        failure = response.error().message;
    } else if (response->status == 200) {
        logger_->log(Level::Info, kTarget, "Package upload succeeded for \"" + package->archive.string() + "\"");
    } else {
        failure = "Package upload failed. Received status code: " + agent::client::status_display(response->status);
    }
    // Judged by its status: the body is only let arrive, so that the connection, which the event
    // posts share, goes back to the pool.
    if (response) co_await context->drain_body(std::move(response->body), agent::async::kDrainLimit);
    if (response && response->status == 200) co_return agent::async::Unit{};

    // retry_or_drop takes failure by reference, which holds across its suspensions because this
    // frame keeps the string alive until the co_await below has finished.
    auto retrying = retry_or_drop(std::move(*package), failure);
    co_await std::move(retrying);
    // A failed upload waits before the queue is looked at again.
    co_return co_await context->timeout(tuning_.retry_delay);
}

}  // namespace zanthagent::features::diagnostics
