/*
 * Offers the curl engine's exchange in two forms: start completes with the response head, while
 * send passes the same pending response to whole, which also collects the body.
 */
#include "agent/client/http_client.h"

#include "agent/client/curl_engine.h"
#include "agent/client/trusted_roots.h"

namespace zanthagent::agent::client {

PendingResponse HttpClient::start(Request request) const {
    return detail::CurlEngine::perform(engine_, std::move(request));
}

namespace {

// Waits for the head, then for the rest of the body.
asio::awaitable<Result<Response, HttpError>> whole(PendingResponse pending) {
    auto head = co_await std::move(pending);
    if (!head) co_return Err{std::move(head.error())};
    // `head` stays in this coroutine's frame during the read, so abandoning the coroutine destroys
    // the body too and aborts the exchange.
    auto body = co_await head->body.read_all();
    if (!body) co_return Err{std::move(body.error())};
    co_return Response{head->status, std::move(head->headers), std::move(*body)};
}

}  // namespace

asio::awaitable<Result<Response, HttpError>> HttpClient::send(Request request) const {
    return whole(start(std::move(request)));
}

HttpClient create_http_client(const asio::any_io_executor& loop) {
    return HttpClient(std::make_shared<detail::CurlEngine>(loop, trusted_roots_pem()));
}

}  // namespace zanthagent::agent::client
