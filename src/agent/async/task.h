// Background tasks and the context each pass of a task runs with.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "agent/async/oneshot.h"
#include "agent/client/http.h"
#include "util/result.h"

namespace zanthagent::agent::async {

enum class IoErrorKind { Other, TimedOut };

// The error of a task pass: a kind and a text.
struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string message;
};

// Success means "run the task again"; an error ends the task for good.
using TaskResult = Result<Unit, IoError>;

// What a task pass can wait on. Every wait ends early when the agent stops.
class TaskContext {
public:
    virtual ~TaskContext() = default;

    // Completes when the stop signal fires; never fails.
    virtual asio::awaitable<void> get_stop_signal_poller() = 0;
    // Awaits the head of `request`'s response, raced against `limit` and the
    // stop signal. Fails with kind Other "<name>: <client error>" when the
    // exchange fails, and with kind TimedOut "Client for <name> timed out while
    // connecting" when the limit passes or the agent stops first; the request
    // is then abandoned. The body follows through read_body.
    virtual asio::awaitable<Result<client::IncomingResponse, IoError>> handle_response(client::PendingResponse request,
                                                                                       std::chrono::nanoseconds limit,
                                                                                       std::string name) = 0;
    // Completes after `duration`, or earlier when the stop signal fires.
    virtual asio::awaitable<TaskResult> timeout(std::chrono::nanoseconds duration) = 0;
    // A further context on the same loop and stop signal.
    virtual std::unique_ptr<TaskContext> box_clone() const = 0;

    // As handle_response, for a caller that judges a response by its status
    // line alone: the response is dropped unread, a body still arriving
    // abandoned.
    asio::awaitable<Result<std::uint16_t, IoError>> handle_status(client::PendingResponse request,
                                                                 std::chrono::nanoseconds limit, std::string name);
    // Reads the rest of `response`'s body, raced against the stop signal and
    // bounded by `deadline` (what remains of the request's time limit). Fails
    // with kind TimedOut "Interrupted by agent shutdown" when the agent stops
    // first, kind TimedOut "Client for <name> timed out while reading the body"
    // once the deadline passes, and kind Other with the client's text when the
    // body is cut short; the exchange is then abandoned.
    asio::awaitable<Result<std::string, IoError>> read_body(client::IncomingResponse& response,
                                                            std::chrono::steady_clock::time_point deadline,
                                                            std::string name);
};

// A background task: the runner calls `run` for one pass, again and again,
// until it fails or the agent stops. A pass paces itself by what it awaits,
// typically ending with the context's `timeout`.
class ClientTask {
public:
    virtual ~ClientTask() = default;
    virtual asio::awaitable<TaskResult> run(std::unique_ptr<TaskContext> context) = 0;
};

}  // namespace zanthagent::agent::async
