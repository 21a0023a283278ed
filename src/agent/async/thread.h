// Named threads whose faults are contained and reported on join.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "agent/async/oneshot.h"
#include "util/result.h"

namespace zanthagent::agent::async {

// Owns a spawned thread. Dropping an unjoined handle detaches the thread.
class JoinHandle {
public:
    JoinHandle(std::thread thread, std::shared_ptr<std::optional<std::string>> fault)
        : thread_(std::move(thread)), fault_(std::move(fault)) {}
    JoinHandle(JoinHandle&&) noexcept = default;
    JoinHandle& operator=(JoinHandle&& other) noexcept;
    ~JoinHandle();

    // Waits for the thread to end; fails with the description of a fault
    // that escaped its body.
    Result<Unit, std::string> join();

private:
    std::thread thread_;
    std::shared_ptr<std::optional<std::string>> fault_;
};

// Starts `body` on a new thread called `name`: in full in log lines
// (logging::current_thread_name), cut to 15 characters for the operating
// system. Fails with the operating system's text when the thread cannot be started.
Result<JoinHandle, std::string> spawn_named_thread(std::string name, std::function<void()> body);

}  // namespace zanthagent::agent::async
