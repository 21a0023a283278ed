// Delays on the event loop.
#pragma once

#include <chrono>
#include <string>

#include <asio/awaitable.hpp>

#include "agent/async/oneshot.h"
#include "util/result.h"

namespace zanthagent::agent::async {

// Completes after `duration` (at once for zero or less). Fails with the
// timer's error text; a cancelled wait ends with asio::error::operation_aborted.
asio::awaitable<Result<Unit, std::string>> sleep_for(std::chrono::nanoseconds duration);

}  // namespace zanthagent::agent::async
