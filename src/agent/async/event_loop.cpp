/*
 * Creates the loop and turns a failed setup or allocation into an error text, so that callers need
 * not catch exceptions.
 */
#include "agent/async/event_loop.h"

#include <new>
#include <system_error>

namespace zanthagent::agent::async {

Result<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
    try {
        // The constructor is private, which rules out `std::make_unique` here.
        return std::unique_ptr<EventLoop>(new EventLoop());
    } catch (const std::system_error& e) {
        return Err{std::string(e.what())};
    } catch (const std::bad_alloc&) {
        return Err{std::string("out of memory")};
    }
}

}  // namespace zanthagent::agent::async
