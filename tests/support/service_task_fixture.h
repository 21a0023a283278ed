// A background task's surroundings on a private loop: a loopback fake
// service, a recording logger and a task context with its stop signal.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/async/event_loop_task_context.h"
#include "agent/client/trusted_roots.h"
#include "event_loop_fixture.h"
#include "fake_service.h"
#include "recording_logger.h"

namespace zanthagent::testing {

class ServiceTaskTest : public LoopTest {
protected:
    ServiceTaskTest() {
        auto [tx, rx] = agent::async::oneshot::channel<agent::async::Unit>();
        stop_tx_.emplace(std::move(tx));
        context_ = std::make_unique<agent::async::EventLoopTaskContext>(logger_, std::move(rx));
    }

    // One pass of `task` with a fresh clone of the context.
    template <class Task>
    agent::async::TaskResult pass(Task& task) {
        return run(task.run(context_->box_clone()));
    }

    void stop() {
        if (stop_tx_) (void)stop_tx_->send(agent::async::Unit{});
    }

    std::vector<std::string> logged(agent::logging::Level level, std::string_view target) const {
        std::vector<std::string> out;
        for (const auto& r : logger_->records()) {
            if (r.level == level && r.target == target) out.push_back(r.message);
        }
        return out;
    }

    std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
    FakeService service_;
    std::optional<agent::async::SignalSender> stop_tx_;
    std::unique_ptr<agent::async::TaskContext> context_;
};

}  // namespace zanthagent::testing
