// The HTTP client of the service clients: HTTP/1.1 with pooled keep-alive
// connections, TLS verified against the built-in web roots only, no proxy, no
// redirects followed. It runs on one event loop and must be used, and
// dropped, on that loop's thread, before the loop is destroyed (or be owned
// by the loop's coroutines, which the loop destroys with itself).
#pragma once

#include <memory>

#include <asio/any_io_executor.hpp>

#include "agent/client/http.h"

namespace zanthagent::agent::client {

namespace detail {
class CurlEngine;
}

class HttpClient {
public:
    explicit HttpClient(std::shared_ptr<detail::CurlEngine> engine) : engine_(std::move(engine)) {}

    // The exchange starts when the result is awaited and completes as soon
    // as the response head has arrived; abandoning it aborts the exchange.
    // Copies of a client share its connection pool.
    PendingResponse start(Request request) const;
    // The whole exchange: the response with its complete body.
    asio::awaitable<Result<Response, HttpError>> send(Request request) const;

private:
    std::shared_ptr<detail::CurlEngine> engine_;
};

// A client driven by the event loop behind `loop`. It cannot fail: a client
// whose transfer machinery cannot be set up fails each request instead.
HttpClient create_http_client(const asio::any_io_executor& loop);

}  // namespace zanthagent::agent::client
