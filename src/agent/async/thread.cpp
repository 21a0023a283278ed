/*
 * Runs a body on a named thread and carries the text of an escaped exception back to whoever joins
 * it. The thread and its handle share one optional string, which the thread fills and join reads.
 */
#include "agent/async/thread.h"

#include <pthread.h>
#include <system_error>

#include "agent/logging/line_format.h"
#include "util/os_error.h"

namespace zanthagent::agent::async {

namespace {
// Linux allows 16 bytes with the terminator and rejects longer names, so "zanth-event-loop", 16
// characters, becomes "zanth-event-loo".
constexpr std::size_t kOsNameMax = 15;
}  // namespace

JoinHandle& JoinHandle::operator=(JoinHandle&& other) noexcept {
    if (this != &other) {
        // Assigning over a std::thread that is still joinable would terminate the process.
        if (thread_.joinable()) thread_.detach();
        thread_ = std::move(other.thread_);
        fault_ = std::move(other.fault_);
    }
    return *this;
}

JoinHandle::~JoinHandle() {
    if (thread_.joinable()) thread_.detach();
}

Result<Unit, std::string> JoinHandle::join() {
    if (!thread_.joinable()) return Err{std::string("thread already joined")};
    thread_.join();
    // Read only after the join, which orders the thread's write before this read.
    if (fault_ && *fault_) return Err{**fault_};
    return Unit{};
}

Result<JoinHandle, std::string> spawn_named_thread(std::string name, std::function<void()> body) {
    auto fault = std::make_shared<std::optional<std::string>>();
    try {
        std::thread thread([name = std::move(name), body = std::move(body), fault]() mutable {
            logging::set_current_thread_name(name);
            pthread_setname_np(pthread_self(), name.substr(0, kOsNameMax).c_str());
            // Nothing may escape into the host process.
            try {
                body();
            } catch (const std::exception& e) {
                *fault = e.what();
            } catch (...) {
                *fault = "unknown exception";
            }
            // Releases what the body captured while still on this thread, before a join can
            // return.
            body = nullptr;
        });
        return JoinHandle(std::move(thread), std::move(fault));
    } catch (const std::system_error& e) {
        return Err{util::os_error_text(e.code().value())};
    }
}

}  // namespace zanthagent::agent::async
