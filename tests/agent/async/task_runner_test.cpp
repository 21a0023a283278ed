#include "agent/async/task_runner.h"

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "agent/async/event_loop_task_context.h"
#include "event_loop_fixture.h"
#include "recording_logger.h"

namespace zanthagent::agent::async {
namespace {

using namespace std::chrono_literals;
using logging::Level;

// Succeeds `passes` times, then ends as `last` says.
class CountingTask final : public ClientTask {
public:
    enum class Last { Fail, Throw };
    CountingTask(int* runs, int passes, Last last) : runs_(runs), passes_(passes), last_(last) {}

    asio::awaitable<TaskResult> run(std::unique_ptr<TaskContext> context) override {
        if (++*runs_ <= passes_) co_return co_await context->timeout(1ms);
        if (last_ == Last::Throw) throw std::runtime_error("boom");
        co_return Err{IoError{IoErrorKind::Other, "no more"}};
    }

private:
    int* runs_;
    int passes_;
    Last last_;
};

class TaskRunnerTest : public testing::LoopTest {
protected:
    TaskResult run_task(int* runs, int passes, CountingTask::Last last, SignalReceiver stop) {
        auto context = std::make_unique<EventLoopTaskContext>(logger_, stop);
        return run(run_background_task(std::make_unique<CountingTask>(runs, passes, last), std::move(context), stop, logger_));
    }

    std::vector<std::string> messages(Level level) const {
        std::vector<std::string> out;
        for (const auto& r : logger_->records()) {
            if (r.level == level) out.push_back(r.message);
        }
        return out;
    }

    std::shared_ptr<testing::RecordingLogger> logger_ = std::make_shared<testing::RecordingLogger>();
};

TEST_F(TaskRunnerTest, RunsPassAfterPassUntilOneFails) {
    auto [tx, rx] = oneshot::channel<Unit>();
    int runs = 0;
    auto outcome = run_task(&runs, 3, CountingTask::Last::Fail, rx);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "no more");
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(messages(Level::Error), std::vector<std::string>{"Background task signalled an error: no more"});
}

TEST_F(TaskRunnerTest, AFaultInAPassIsContainedAndEndsTheTask) {
    auto [tx, rx] = oneshot::channel<Unit>();
    int runs = 0;
    auto outcome = run_task(&runs, 1, CountingTask::Last::Throw, rx);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, IoErrorKind::Other);
    EXPECT_EQ(outcome.error().message, "Background task runner panicked: boom");
    EXPECT_EQ(messages(Level::Error), (std::vector<std::string>{
                                          "Background task runner panicked: boom",
                                          "Background task signalled an error: Background task runner panicked: boom",
                                      }));
}

TEST_F(TaskRunnerTest, AStoppedOrLostStopSignalEndsTheRunnerBeforeAnyPass) {
    struct Case {
        bool fire;
        Level level;
        std::string message;
    };
    for (const Case& c : {Case{true, Level::Debug, "s2 poll result: stop signal fired"},
                          Case{false, Level::Error,
                               "Error polling stop signal from channel oneshot canceled, background task stopping."}}) {
        SCOPED_TRACE(c.message);
        auto logger = std::make_shared<testing::RecordingLogger>();
        logger_ = logger;
        auto [tx, rx] = oneshot::channel<Unit>();
        if (c.fire) {
            ASSERT_TRUE(tx.send(Unit{}));
        } else {
            [[maybe_unused]] auto dropped = std::move(tx);
        }
        int runs = 0;
        EXPECT_TRUE(run_task(&runs, 100, CountingTask::Last::Fail, rx));
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(messages(c.level), std::vector<std::string>{c.message});
    }
}

}  // namespace
}  // namespace zanthagent::agent::async
