#include "agent/async/task_manager.h"

#include <atomic>
#include <chrono>
#include <pthread.h>

#include <gtest/gtest.h>

#include "agent/logging/line_format.h"
#include "recording_logger.h"

namespace zanthagent::agent::async {
namespace {

using namespace std::chrono_literals;
using logging::Level;

// Records what the thread it runs on is called, then waits for the stop signal.
class NameTask final : public ClientTask {
public:
    explicit NameTask(std::string* names) : names_(names) {}
    asio::awaitable<TaskResult> run(std::unique_ptr<TaskContext> context) override {
        std::array<char, 32> os{};
        pthread_getname_np(pthread_self(), os.data(), os.size());
        *names_ = std::string(logging::current_thread_name()) + "|" + os.data();
        co_await context->get_stop_signal_poller();
        co_return Unit{};
    }

private:
    std::string* names_;
};

// Counts its passes, each a long delay that only the stop signal cuts short.
class SleeperTask final : public ClientTask {
public:
    explicit SleeperTask(std::atomic<int>* passes) : passes_(passes) {}
    asio::awaitable<TaskResult> run(std::unique_ptr<TaskContext> context) override {
        ++*passes_;
        co_return co_await context->timeout(600s);
    }

private:
    std::atomic<int>* passes_;
};

// Fails on its first pass.
class FailingTask final : public ClientTask {
public:
    asio::awaitable<TaskResult> run(std::unique_ptr<TaskContext>) override { co_return Err{IoError{IoErrorKind::Other, "broken"}}; }
};

// Passes until the flush signal has fired, then records that it saw it.
class FlushWatcher final : public ClientTask {
public:
    FlushWatcher(SignalReceiver flush, std::atomic<bool>* seen) : flush_(std::move(flush)), seen_(seen) {}
    asio::awaitable<TaskResult> run(std::unique_ptr<TaskContext> context) override {
        if (auto fired = flush_.poll(); fired && *fired) *seen_ = true;
        co_return co_await context->timeout(1ms);
    }

private:
    SignalReceiver flush_;
    std::atomic<bool>* seen_;
};

class TaskManagerTest : public ::testing::Test {
protected:
    // The thread body of these tests: the background processor over `make`.
    Result<AsyncTaskManager, std::string> start(std::function<TaskList(const SignalReceiver& flush)> make) {
        return AsyncTaskManager::start([logger = logger_, make = std::move(make)](BackgroundSignals signals) {
            BackgroundProcessor::run([&](const asio::any_io_executor&) { return make(signals.flush); }, signals.stop,
                                     std::move(signals.start_status), logger);
        });
    }

    bool logged(Level level, const std::string& message) const {
        for (const auto& r : logger_->records()) {
            if (r.level == level && r.message == message && r.target == "zanthagent::agent::async") return true;
        }
        return false;
    }

    std::shared_ptr<testing::RecordingLogger> logger_ = std::make_shared<testing::RecordingLogger>();
};

TEST_F(TaskManagerTest, StartsTheNamedThreadAndStopsItPromptlyWhileTasksWait) {
    std::string names;
    std::atomic<int> passes = 0;
    std::atomic<bool> flushed = false;
    auto manager = start([&](const SignalReceiver& flush) {
        TaskList tasks;
        tasks.push_back(std::make_unique<NameTask>(&names));
        tasks.push_back(std::make_unique<FailingTask>());
        tasks.push_back(std::make_unique<SleeperTask>(&passes));
        tasks.push_back(std::make_unique<FlushWatcher>(flush, &flushed));
        return tasks;
    });
    ASSERT_TRUE(manager) << manager.error();

    ASSERT_TRUE(manager->flush_signal->send(Unit{}));
    while (!flushed) std::this_thread::sleep_for(1ms);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager->stop_signal->send(Unit{}));
    EXPECT_TRUE(manager->join_handle->join());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    EXPECT_EQ(names, "zanth-event-loop|zanth-event-loo");
    EXPECT_EQ(passes, 1);  // the stop ended its only delay, and it never ran again
    EXPECT_TRUE(logged(Level::Error, "Background task signalled an error: broken"));
    const std::vector<std::string> order = {"Creating background processor.", "Starting background processor event loop thread.",
                                            "Client background thread started successfully."};
    std::vector<std::string> traces;
    for (const auto& r : logger_->records()) {
        if (r.level == Level::Trace) traces.push_back(r.message);
    }
    EXPECT_EQ(traces, order);
}

TEST_F(TaskManagerTest, ALostStopSignalEndsTheLoop) {
    auto manager = start([](const SignalReceiver&) { return TaskList{}; });
    ASSERT_TRUE(manager);
    manager->stop_signal.reset();
    EXPECT_TRUE(manager->join_handle->join());
    EXPECT_TRUE(logged(Level::Error, "block_on returned an error: oneshot canceled"));
}

TEST_F(TaskManagerTest, CreationFailsWhenTheBodyEndsOrFailsBeforeReporting) {
    auto silent = AsyncTaskManager::start([](BackgroundSignals) {});
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), "Background processor failed to start oneshot canceled");

    auto failed = AsyncTaskManager::start([](BackgroundSignals signals) {
        (void)signals.start_status.send(StartStatus{"Too many open files (os error 24)"});
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Background processor failed to start Too many open files (os error 24)");
}

TEST_F(TaskManagerTest, AFaultInTheBodyIsReportedByJoin) {
    auto manager = AsyncTaskManager::start([](BackgroundSignals signals) {
        (void)signals.start_status.send(StartStatus{});
        throw std::runtime_error("body fault");
    });
    ASSERT_TRUE(manager);
    auto joined = manager->join_handle->join();
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error(), "body fault");
}

}  // namespace
}  // namespace zanthagent::agent::async
