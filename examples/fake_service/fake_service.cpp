/*
 * Runs a small scripted HTTP/1.1 server on one background thread, driven by coroutines. Two accept
 * loops start a coroutine per connection, which after an optional TLS handshake repeats one cycle:
 * read a request, record it, choose a response, write it. Recording comes before choosing, so an
 * observer can still change the script for the very request it is shown. Callers on other threads
 * share the script and the recorded requests with that thread under one mutex, while the two
 * counters are atomic. The sockets are listening before the constructor returns, and the
 * destructor stops the loop and joins the thread before anything is freed.
 */
#include "fake_service.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "agent/client/status.h"
#include "test_pki.h"

namespace zanthagent::testing {

namespace {

using asio::ip::tcp;
// 1 MiB, the most the buffer may hold while a delimiter is sought. It covers the request head and
// also chunk-size and trailer lines; reaching it without a match is a read error, which ends the
// connection.
constexpr std::size_t kMaxHeadBytes = std::size_t{1} << 20;
// 64 MiB for one request body, summed over its chunks. A larger one ends the connection with no
// answer and nothing recorded.
constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, so a plain char above 127 has to pass through
        // unsigned char.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The result points into the argument's storage, so callers copy it before that goes away. Blank
// input gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// One scripted rule. The queue is used up from the front; `then`, when set, is copied for each
// match after that.
struct Rule {
    std::string method;
    std::string prefix;
    std::deque<ScriptedResponse> queue;
    std::optional<ScriptedResponse> then;
};

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (same_name(n, name)) return v;
    }
    return std::nullopt;
}

struct FakeService::Impl {
    // Destroyed in reverse: the listeners, then the loop with its unfinished
    // connections, then the TLS settings those connections used.
    asio::ssl::context tls{asio::ssl::context::tls_server};
    asio::io_context context{1};
    tcp::acceptor http{context};
    tcp::acceptor https{context};
    std::thread thread;

    // Guards recorded, rules, fallback, observer and greeting, which callers may touch while the
    // loop runs. Hold it only for short copies or moves: the loop thread takes it for each
    // request, so a long hold stalls all connections.
    mutable std::mutex mu;
    mutable std::condition_variable arrived;
    std::vector<RecordedRequest> recorded;
    std::vector<Rule> rules;
    ScriptedResponse fallback;
    std::function<void(const RecordedRequest&)> observer;
    std::optional<ScriptedResponse> greeting;
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> written{0};
    bool keep_requests = true;

    // Returns by value so that no lock is held while the response is delayed or written.
    ScriptedResponse choose(const RecordedRequest& request) {
        std::lock_guard lock(mu);
        for (auto& rule : rules) {
            if (!rule.method.empty() && rule.method != request.method) continue;
            if (!request.target.starts_with(rule.prefix)) continue;
            if (!rule.queue.empty()) {
                ScriptedResponse next = std::move(rule.queue.front());
                rule.queue.pop_front();
                return next;
            }
            // A used-up rule without `then` does not end the search. With "/a" queued one 503 and
            // a later rule "/" answering 200 for ever, the first request for /a gets 503 and the
            // second gets 200.
            if (rule.then) return *rule.then;
        }
        return fallback;
    }

    void record(const RecordedRequest& request) {
        std::function<void(const RecordedRequest&)> notify;
        {
            std::lock_guard lock(mu);
            if (keep_requests) recorded.push_back(request);
            // Copied out so the call below happens without the lock; an observer may then call
            // on(), set_fallback() or requests() without deadlocking.
            notify = observer;
        }
        arrived.notify_all();
        if (notify) notify(request);
    }

    // The acceptor is a member of Impl, so the reference stays valid for as long as this coroutine
    // exists.
    asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, bool secure) {
        for (;;) {
            std::error_code ec;
            tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            // A cancelled wait or closed acceptor ends the loop; other failures affect one attempt
            // and the next accept follows.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            if (ec) continue;
            // Numbered from 1 and counted before the handshake, so a client that rejects the
            // certificate still adds to connections().
            const std::uint64_t id = ++accepted;
            // Each connection gets its own coroutine, so one that hangs or sleeps does not hold up
            // the others.
            asio::co_spawn(context, serve(std::move(socket), secure, id), asio::detached);
        }
    }

    // Takes the socket by value, so it lives in this coroutine's frame. serve_stream borrows it by
    // reference and is awaited here, and returning from here closes the connection.
    asio::awaitable<void> serve(tcp::socket socket, bool secure, std::uint64_t id) {
        if (!secure) {
            co_await serve_stream(socket, false, id);
            co_return;
        }
        asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
        std::error_code ec;
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;  // the client refused our certificate, or went away
        co_await serve_stream(stream, true, id);
    }

    // The status line and headers.
    static std::string head(const ScriptedResponse& response, bool close) {
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                          std::string(agent::client::canonical_reason(response.status)) + "\r\n";
        for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
        // The declared length wins over the real one: cut(200, "abc", 10) announces 10 bytes
        // though 3 follow.
        out += "Content-Length: " + std::to_string(response.declared_length.value_or(response.body.size())) + "\r\n";
        if (close) out += "Connection: close\r\n";
        out += "\r\n";
        return out;
    }

    // Writes a response that no request asked for; false when the connection failed.
    template <class Stream>
    asio::awaitable<bool> write_unasked(Stream& stream, const ScriptedResponse& response) {
        if (response.delay.count() > 0) co_await sleep_for(response.delay);
        std::error_code ec;
        // The joined string is a temporary, but it lasts until the whole co_await expression is
        // done, so the buffer stays valid during the write.
        co_await asio::async_write(stream, asio::buffer(head(response, false) + response.body),
                                   asio::redirect_error(asio::use_awaitable, ec));
        if (!ec) ++written;
        co_return !ec;
    }

    template <class Stream>
    asio::awaitable<void> serve_stream(Stream& stream, bool secure, std::uint64_t id) {
        std::optional<ScriptedResponse> greeting;
        {
            std::lock_guard lock(mu);
            // Taking and clearing the greeting under one lock gives it to a single connection: the
            // first to get here, which for HTTPS means after its handshake.
            greeting.swap(this->greeting);
        }
        if (greeting && !co_await write_unasked(stream, *greeting)) co_return;
        // Lives across requests: bytes read past the end of one request are the start of the next,
        // so pipelined requests are not lost.
        std::string buffer;
        for (;;) {
            auto request = co_await read_request(stream, buffer);
            // End of stream, a malformed request and an oversized one all end the connection
            // silently, before anything is recorded.
            if (!request) co_return;
            request->connection = id;
            request->tls = secure;
            record(*request);
            const ScriptedResponse response = choose(*request);
            // The request is already recorded, so wait_for_requests() sees it even though no
            // answer comes.
            if (response.hang) {
                co_await forever();
                co_return;
            }
            if (response.delay.count() > 0) co_await sleep_for(response.delay);
            const auto wants_close = request->header("Connection");
            const bool close = response.close_connection || (wants_close && same_name(*wants_close, "close"));
            std::string out = head(response, close);
            // HEAD gets the head that GET would, including the Content-Length of the scripted
            // body, but no body bytes.
            const std::string_view body = request->method == "HEAD" ? std::string_view() : response.body;
            std::error_code ec;
            if (response.body_pause) {
                // The body goes out when written, not held back until the head is acknowledged.
                stream.lowest_layer().set_option(tcp::no_delay(true), ec);
                co_await asio::async_write(stream, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
                if (ec) co_return;
                co_await sleep_for(*response.body_pause);
                // The head is already sent, so `out` is refilled with the body alone and the
                // shared write below sends just that.
                out.assign(body);
            } else {
                out += body;
            }
            co_await asio::async_write(stream, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
            // Counted after the last write, so a response whose body failed after a separate head
            // does not count.
            if (!ec) ++written;
            // An unasked response goes out before a stall or a close, so it can be combined with
            // either.
            if (!ec && response.unasked && !co_await write_unasked(stream, *response.unasked)) co_return;
            if (!ec && response.stall) co_await forever();
            // A scripted length forces the end of the connection: after a short body the client
            // would take the next response's bytes as the rest of this one.
            if (ec || close || response.declared_length) co_return;
        }
    }

    asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
        asio::steady_timer timer(context, duration);
        std::error_code ignored;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }

    // Waits until the service stops.
    asio::awaitable<void> forever() {
        // The furthest time the clock can express, so the wait does not expire. Stopping the loop
        // leaves the coroutine suspended, and it is destroyed with the context.
        asio::steady_timer timer(context, asio::steady_timer::time_point::max());
        std::error_code ignored;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }

    // Reads until `buffer` holds `count` bytes; false on end of stream or error.
    template <class Stream>
    static asio::awaitable<bool> fill(Stream& stream, std::string& buffer, std::size_t count) {
        char chunk[16384];
        while (buffer.size() < count) {
            std::error_code ec;
            // A read may bring more than was asked for; the surplus stays in `buffer` for the
            // caller. If `count` bytes are already there, nothing is read.
            const std::size_t n =
                co_await stream.async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return false;
            buffer.append(chunk, n);
        }
        co_return true;
    }

    // The position after the next CRLF in `buffer`, reading more as needed.
    template <class Stream>
    static asio::awaitable<std::optional<std::size_t>> line_end(Stream& stream, std::string& buffer) {
        std::error_code ec;
        // The position counts the CRLF itself, so an empty line gives 2, and erasing that many
        // bytes removes the whole line.
        const std::size_t n = co_await asio::async_read_until(stream, asio::dynamic_buffer(buffer, kMaxHeadBytes), "\r\n",
                                                              asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return std::nullopt;
        co_return n;
    }

    template <class Stream>
    static asio::awaitable<std::optional<RecordedRequest>> read_request(Stream& stream, std::string& buffer) {
        std::error_code ec;
        const std::size_t head_size = co_await asio::async_read_until(
            stream, asio::dynamic_buffer(buffer, kMaxHeadBytes), "\r\n\r\n", asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return std::nullopt;
        // head_size includes the blank line that ends the head. Bytes after it may already belong
        // to the body, so only the head is removed from `buffer`.
        const std::string head = buffer.substr(0, head_size);
        buffer.erase(0, head_size);

        RecordedRequest request;
        std::string_view rest = head;
        // Always found, because the head ends in CRLF CRLF. The same holds for each header line
        // below.
        const auto first_end = rest.find("\r\n");
        const std::string_view request_line = rest.substr(0, first_end);
        rest.remove_prefix(first_end + 2);
        const auto sp1 = request_line.find(' ');
        const auto sp2 = request_line.rfind(' ');
        // The target lies between the first and last space, so "GET /a b HTTP/1.1" gives "/a b".
        // With a single space, as in "GET /a", both searches meet and the request is refused.
        if (sp1 == std::string_view::npos || sp2 == sp1) co_return std::nullopt;
        request.method = request_line.substr(0, sp1);
        request.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
        while (!rest.empty()) {
            const auto end = rest.find("\r\n");
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end + 2);
            if (line.empty()) break;
            const auto colon = line.find(':');
            if (colon == std::string_view::npos) co_return std::nullopt;
            request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
        }

        const auto encoding = request.header("Transfer-Encoding");
        // Tested before Content-Length, which is ignored when both are sent.
        if (encoding && same_name(*encoding, "chunked")) {
            for (;;) {
                const auto end = co_await line_end(stream, buffer);
                if (!end) co_return std::nullopt;
                // Parsing stops at the first character that is not a hex digit, so "1a;x=y" gives
                // 26 and chunk extensions are skipped.
                const std::size_t size = std::strtoull(buffer.c_str(), nullptr, 16);
                buffer.erase(0, *end);
                if (size == 0) {
                    // Trailer lines up to the empty one.
                    for (;;) {
                        const auto trailer_end = co_await line_end(stream, buffer);
                        if (!trailer_end) co_return std::nullopt;
                        buffer.erase(0, *trailer_end);
                        if (*trailer_end == 2) break;
                    }
                    break;
                }
                if (request.body.size() + size > kMaxBodyBytes) co_return std::nullopt;
                // The two extra bytes are the CRLF that closes the chunk. For "5\r\nhello\r\n", 7
                // bytes are awaited, 5 are appended to the body and 7 are erased, which leaves
                // `buffer` at the next size line.
                if (!co_await fill(stream, buffer, size + 2)) co_return std::nullopt;
                request.body.append(buffer, 0, size);
                buffer.erase(0, size + 2);
            }
        } else if (const auto length = request.header("Content-Length")) {
            const std::size_t size = std::strtoull(length->c_str(), nullptr, 10);
            if (size > kMaxBodyBytes) co_return std::nullopt;
            if (!co_await fill(stream, buffer, size)) co_return std::nullopt;
            request.body = buffer.substr(0, size);
            buffer.erase(0, size);
        }
        co_return request;
    }
};

// Opening, binding and listening throw on failure, for instance when a fixed port is taken. The
// thread starts last, so such a failure leaves no running thread to join.
FakeService::FakeService(FakeServiceOptions options) : impl_(std::make_unique<Impl>()) {
    const TestPki& pki = test_pki();
    const KeyAndCertificate& served = options.certificate == ServerCertificate::Valid        ? pki.server
                                      : options.certificate == ServerCertificate::SelfSigned ? pki.self_signed
                                                                                             : pki.wrong_host;
    impl_->keep_requests = options.keep_requests;
    impl_->tls.use_certificate_chain(asio::buffer(served.certificate_pem));
    impl_->tls.use_private_key(asio::buffer(served.key_pem), asio::ssl::context::pem);

    const auto loopback = asio::ip::make_address("127.0.0.1");
    for (auto [acceptor, port] : {std::pair{&impl_->http, options.http_port}, std::pair{&impl_->https, options.https_port}}) {
        acceptor->open(tcp::v4());
        // Has to come before bind to have effect; it lets a fixed port be bound again soon after
        // an earlier service on it ended.
        acceptor->set_option(tcp::acceptor::reuse_address(true));
        acceptor->bind(tcp::endpoint(loopback, port));
        acceptor->listen();
    }
    // Both loops are queued before run() starts, since run() returns at once when the context has
    // no work.
    asio::co_spawn(impl_->context, impl_->accept_loop(impl_->http, false), asio::detached);
    asio::co_spawn(impl_->context, impl_->accept_loop(impl_->https, true), asio::detached);
    // Captures the Impl pointer, which stays the same for the object's whole life, and not `this`.
    impl_->thread = std::thread([impl = impl_.get()] { impl->context.run(); });
}

FakeService::~FakeService() {
    // stop() makes run() return without finishing open connections. The join then waits for the
    // handler in progress, including an observer still running, so the members outlive their last
    // use by the thread.
    impl_->context.stop();
    impl_->thread.join();
}

// Asks the socket and not the options, so port 0 is reported as the port the system assigned.
std::uint16_t FakeService::http_port() const { return impl_->http.local_endpoint().port(); }
std::uint16_t FakeService::https_port() const { return impl_->https.local_endpoint().port(); }
std::string FakeService::http_url() const { return "http://127.0.0.1:" + std::to_string(http_port()); }
std::string FakeService::https_url() const { return "https://127.0.0.1:" + std::to_string(https_port()); }
const std::string& FakeService::ca_pem() { return test_pki().ca_pem; }

// May be called while requests are being served. New rules go to the end, so they cannot override
// an earlier rule that still has answers.
void FakeService::on(std::string method, std::string target_prefix, std::vector<ScriptedResponse> queue,
                     std::optional<ScriptedResponse> then) {
    std::lock_guard lock(impl_->mu);
    impl_->rules.push_back(Rule{std::move(method), std::move(target_prefix),
                                std::deque<ScriptedResponse>(queue.begin(), queue.end()), std::move(then)});
}

void FakeService::set_fallback(ScriptedResponse response) {
    std::lock_guard lock(impl_->mu);
    impl_->fallback = std::move(response);
}

// A call to the previous observer may still be running when this returns, because record() calls a
// copy outside the lock. Whatever that observer captured has to outlive the call.
void FakeService::set_observer(std::function<void(const RecordedRequest&)> observer) {
    std::lock_guard lock(impl_->mu);
    impl_->observer = std::move(observer);
}

// A copy taken under the lock, so later requests do not change it.
std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->recorded;
}

bool FakeService::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mu);
    // Counts all requests kept since the start, not those after the call: to wait for one more
    // after 3, pass 4. With keep_requests false nothing is kept, so any count above 0 runs into
    // the limit.
    return impl_->arrived.wait_for(lock, limit, [&] { return impl_->recorded.size() >= count; });
}

void FakeService::greet_next_connection(ScriptedResponse greeting) {
    std::lock_guard lock(impl_->mu);
    // Only one greeting is held; setting another before a connection takes it replaces it.
    impl_->greeting = std::move(greeting);
}

std::uint64_t FakeService::connections() const { return impl_->accepted.load(); }
std::uint64_t FakeService::responses_written() const { return impl_->written.load(); }

}  // namespace zanthagent::testing
