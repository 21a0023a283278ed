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

// A response judged by its status line alone, with its body, unread and perhaps still arriving.
struct StatusResponse {
    std::uint16_t status = 0;
    client::ResponseBody body;
};

// How long a task lets the body of a response it judged by its status arrive (drain_body).
inline constexpr std::chrono::seconds kDrainLimit{1};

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
    // line alone. The body comes along unread: the caller lets it arrive with
    // drain_body before the connection is wanted again, or drops it, which
    // abandons a body still arriving and closes its connection.
    asio::awaitable<Result<StatusResponse, IoError>> handle_status(client::PendingResponse request,
                                                                  std::chrono::nanoseconds limit, std::string name);
    // Lets the rest of a body that nobody reads arrive and discards it, so that
    // its connection goes back to the pool: waits at most `limit`, raced
    // against the stop signal. A body still arriving then is dropped with its
    // connection; a body cut short changes nothing. Never fails.
    asio::awaitable<void> drain_body(client::ResponseBody body, std::chrono::nanoseconds limit);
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
