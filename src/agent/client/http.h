// Requests and responses of the HTTP client.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "agent/client/file_body.h"
#include "util/result.h"

namespace zanthagent::agent::client {

struct Header {
    std::string name;
    std::string value;
};

// Header names compare ASCII case-insensitively.
bool same_header_name(std::string_view a, std::string_view b);

struct Request {
    std::string method = "GET";
    std::string url;
    // Sent exactly as given, in this order; the client adds only the framing
    // headers (Host, Content-Length or Transfer-Encoding).
    std::vector<Header> headers;
    // The body, sent for every method but GET and HEAD.
    std::string body;
    // A body streamed from a file instead of `body`.
    std::optional<FileBody> body_file;
    // A limit on the whole exchange inside the client; none by default, as
    // callers race requests against their own limits.
    std::optional<std::chrono::milliseconds> time_limit;
    // A longer response body fails the request.
    std::size_t max_response_bytes = std::size_t{64} << 20;
};

// Why the client would refuse `request` before sending anything (a method or
// header name that is not a token, a header value with CR, LF or NUL), or
// empty when it is well formed.
std::string request_problem(const Request& request);

// Finds the first header of that name (ASCII case-insensitive).
std::optional<std::string_view> find_header(const std::vector<Header>& headers, std::string_view name);

struct HttpError {
    std::string message;
};

// A whole response.
struct Response {
    std::uint16_t status = 0;
    // In arrival order, names as the server wrote them.
    std::vector<Header> headers;
    std::string body;

    std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

namespace detail {
struct Transfer;
}

// The body of a response whose head has arrived: it goes on arriving, up to the request's largest
// response size, while nobody reads it. Destroying it before the body is complete aborts the
// exchange (its connection is closed, not reused). Used on its client's loop thread only.
class ResponseBody {
public:
    explicit ResponseBody(std::shared_ptr<detail::Transfer> transfer) : transfer_(std::move(transfer)) {}
    ResponseBody(ResponseBody&&) noexcept = default;
    ResponseBody& operator=(ResponseBody&&) noexcept = default;
    ResponseBody(const ResponseBody&) = delete;
    ResponseBody& operator=(const ResponseBody&) = delete;
    ~ResponseBody() = default;

    // Completes with the whole body once it has arrived, or with the error that cut it short (the
    // connection closed early, the body grew beyond the largest response size). The body can be
    // read once; abandoning the read aborts the exchange.
    asio::awaitable<Result<std::string, HttpError>> read_all();

private:
    std::shared_ptr<detail::Transfer> transfer_;
};

// A response as soon as its status line and headers have arrived; the body follows.
struct IncomingResponse {
    std::uint16_t status = 0;
    // In arrival order, names as the server wrote them.
    std::vector<Header> headers;
    ResponseBody body;

    std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

// A request that runs when awaited and completes once the response head has arrived;
// abandoning it (destroying or cancelling the waiting coroutine) aborts the exchange.
using PendingResponse = asio::awaitable<Result<IncomingResponse, HttpError>>;

}  // namespace zanthagent::agent::client
