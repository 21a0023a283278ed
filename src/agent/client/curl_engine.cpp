#include "agent/client/curl_engine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>
#include <openssl/ssl.h>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "agent/client/connection_socket.h"
#include "agent/client/file_pool.h"
#include "agent/client/parking.h"

namespace zanthagent::agent::client::detail {

namespace {

// curl's detail texts name the time a failed step took ("... port 1 after 0 ms: ..."): left out, so
// that the same failure always reads the same.
std::string without_elapsed_time(std::string text) {
    static constexpr std::string_view kAfter = " after ";
    for (std::size_t at = text.find(kAfter); at != std::string::npos; at = text.find(kAfter, at + 1)) {
        std::size_t end = at + kAfter.size();
        const std::size_t digits = end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end > digits && text.compare(end, 3, " ms") == 0) {
            text.erase(at, end + 3 - at);
            break;
        }
    }
    return text;
}

}  // namespace

namespace {

// Response headers beyond this many bytes fail the request.
constexpr std::size_t kMaxResponseHeaderBytes = std::size_t{1} << 20;
constexpr long kTcpKeepAliveSeconds = 60;
// How much of a file body one read of the file pool brings.
constexpr std::size_t kBodyChunkBytes = std::size_t{64} << 10;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

// A socket curl wants watched, from the first time curl asks until it says to stop. Every socket
// is curl's: it closes a connection's socket through on_close_socket, but one still connecting
// (its transfer abandoned meanwhile, the loser of a connection race) itself, unseen, and may say
// so only afterwards, when the number may already name another thread's file. So the watch is
// kept on a duplicate of curl's descriptor that is ours alone, and curl's number is touched only
// while curl is calling about it, or while it is a kept connection (kept_).
struct CurlEngine::Socket {
    Socket(const asio::any_io_executor& executor, std::uint64_t id, SocketIdentity identity, bool connection)
        : descriptor(executor), id(id), identity(identity), connection(connection) {}
    asio::posix::stream_descriptor descriptor;  // owns the duplicate once assigned
    std::uint64_t id;
    SocketIdentity identity;  // of the socket watched
    bool connection;          // a connection's socket, not one of curl's own (the resolver's wake-up pipe)
    // curl waits for input on a connection only once it is connected and the connection's own; from
    // then on curl closes it through on_close_socket and nowhere else.
    bool input_wanted = false;
    int wanted = 0;  // CURL_POLL_IN / CURL_POLL_OUT bits
    bool reading = false;
    bool writing = false;
};

// A request body read from its file by the loop's file pool, a chunk ahead of curl; curl is paused
// while a chunk is on its way. `file` is touched by the pool's thread only while a read is on its
// way; everything else on the loop's thread only.
struct BodyFeed {
    explicit BodyFeed(FileBody file) : file(std::move(file)) {}

    FileBody file;
    Transfer* transfer = nullptr;  // null once the exchange is gone
    std::string chunk;
    std::size_t offset = 0;
    bool reading = false;
    bool ended = false;
    std::optional<std::string> failure;
};

// One exchange. Owned by the coroutine that waits for its head, then by the response's body; the
// engine reaches it through the easy handle's private pointer while it is in the multi handle.
struct Transfer {
    Transfer(std::shared_ptr<CurlEngine> engine, Request request) : engine(std::move(engine)), request(std::move(request)) {}
    ~Transfer() {
        if (active) curl_multi_remove_handle(engine->multi_, easy);
        if (feed) feed->transfer = nullptr;
        if (easy != nullptr) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Waits until the engine has news for the exchange (its head, its end) or the waiting
    // coroutine is cancelled.
    asio::awaitable<void> park() { return parking.park(engine->executor_); }
    void wake() { parking.wake(); }

    std::shared_ptr<CurlEngine> engine;  // first: released last
    Request request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::array<char, CURL_ERROR_SIZE> error{};
    std::uint16_t status = 0;
    std::vector<Header> response_headers;
    std::string body;
    std::size_t header_bytes = 0;
    std::optional<std::string> local_failure;  // set by our own callbacks when they stop the transfer
    std::shared_ptr<BodyFeed> feed;            // a request body streamed from a file
    bool active = false;                       // added to the multi handle
    bool head_ready = false;                   // the final response head has arrived
    bool done = false;                         // the exchange has ended, `failure` telling how
    std::optional<HttpError> failure;
    Parking parking;

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        if (t.body.size() + n > t.request.max_response_bytes) {
            t.local_failure = "response body larger than " + std::to_string(t.request.max_response_bytes) + " bytes";
            return 0;
        }
        t.body.append(data, n);
        return n;
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        std::string_view line(data, n);
        if (line.empty()) return n;
        if (!t.head_ready && line.starts_with("HTTP/")) {  // a new response head (after an interim 1xx one)
            t.response_headers.clear();
            t.header_bytes = 0;
            return n;
        }
        t.header_bytes += n;
        if (t.header_bytes > kMaxResponseHeaderBytes) {
            t.local_failure = "response headers larger than " + std::to_string(kMaxResponseHeaderBytes) + " bytes";
            return 0;
        }
        if (t.head_ready) return n;  // trailers: counted, not kept
        if (trim(line).empty()) {
            // The end of a head: the final one hands the response over, an interim one is followed by another.
            long code = 0;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
            if (code < 100 || code >= 200) {
                t.status = static_cast<std::uint16_t>(code);
                t.head_ready = true;
                t.wake();
            }
            return n;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !t.response_headers.empty()) {
            auto& value = t.response_headers.back().value;  // obsolete line folding
            value += ' ';
            value += trim(line);
            return n;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            t.response_headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
        }
        return n;
    }

    static std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        BodyFeed& feed = *t.feed;
        if (feed.offset < feed.chunk.size()) {
            const std::size_t n = std::min(size * count, feed.chunk.size() - feed.offset);
            std::memcpy(buffer, feed.chunk.data() + feed.offset, n);
            feed.offset += n;
            return n;
        }
        if (feed.failure) {
            t.local_failure = *feed.failure;
            return CURL_READFUNC_ABORT;
        }
        if (feed.ended) return 0;
        if (!feed.reading) {
            if (auto failure = t.engine->read_ahead(t.feed); !failure.empty()) {
                t.local_failure = "failed to read the request body file: " + failure;
                return CURL_READFUNC_ABORT;
            }
        }
        return CURL_READFUNC_PAUSE;
    }
};

CurlEngine::CurlEngine(asio::any_io_executor executor, std::string trusted_roots_pem)
    : executor_(std::move(executor)), roots_(std::move(trusted_roots_pem)), timer_(executor_) {
    global_init();
    if (tls_backend_is_openssl()) root_store_ = root_store(roots_);
    multi_ = curl_multi_init();
    if (multi_ == nullptr) return;
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlEngine::on_socket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlEngine::on_timer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlEngine::~CurlEngine() {
    // Every transfer holds the engine, so none is left; this closes the pooled
    // connections through on_close_socket.
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    sockets_.clear();
}

asio::awaitable<Result<IncomingResponse, HttpError>> CurlEngine::perform(std::shared_ptr<CurlEngine> self, Request request) {
    if (self->multi_ == nullptr) co_return Err{HttpError{"the HTTP client could not be set up"}};
    auto transfer = std::make_shared<Transfer>(self, std::move(request));
    if (auto failure = self->prepare(*transfer); !failure.empty()) co_return Err{HttpError{std::move(failure)}};
    if (const CURLMcode code = curl_multi_add_handle(self->multi_, transfer->easy); code != CURLM_OK) {
        co_return Err{HttpError{curl_multi_strerror(code)}};
    }
    transfer->active = true;
    self->placing_ = true;
    if (!transfer->head_ready && !transfer->done) co_await transfer->park();
    if (transfer->head_ready || (transfer->done && !transfer->failure)) {
        const std::uint16_t status = transfer->status;
        std::vector<Header> headers = std::move(transfer->response_headers);
        co_return IncomingResponse{status, std::move(headers), ResponseBody(std::move(transfer))};
    }
    if (transfer->failure) co_return Err{*transfer->failure};
    co_return Err{HttpError{"request abandoned"}};
}

std::string CurlEngine::prepare(Transfer& t) {
    const Request& req = t.request;
    if (auto problem = request_problem(req); !problem.empty()) return problem;
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return "failed to create a request handle";
    CURL* e = t.easy;
    auto set = [&](CURLoption option, auto value) { return curl_easy_setopt(e, option, value) == CURLE_OK; };

    bool ok = set(CURLOPT_PRIVATE, static_cast<void*>(&t)) && set(CURLOPT_ERRORBUFFER, t.error.data()) &&
              set(CURLOPT_URL, req.url.c_str()) && set(CURLOPT_PROTOCOLS_STR, "http,https") &&
              set(CURLOPT_FOLLOWLOCATION, 0L) && set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) &&
              set(CURLOPT_PROXY, "") && set(CURLOPT_NOSIGNAL, 1L) && set(CURLOPT_QUICK_EXIT, 1L) &&
              set(CURLOPT_TCP_KEEPALIVE, 1L) && set(CURLOPT_TCP_KEEPIDLE, kTcpKeepAliveSeconds) &&
              set(CURLOPT_TCP_KEEPINTVL, kTcpKeepAliveSeconds);
    if (!ok) return "unsupported request URL or option";

    // Verify peers against our roots only: no CA file or directory of the
    // system. With OpenSSL every connection shares the parsed store; other
    // backends parse the PEM text per connection.
    ok = set(CURLOPT_CAINFO, static_cast<const char*>(nullptr)) && set(CURLOPT_CAPATH, static_cast<const char*>(nullptr)) &&
         set(CURLOPT_SSL_VERIFYPEER, 1L) && set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (root_store_) {
        ok = ok && set(CURLOPT_SSL_CTX_FUNCTION, &CurlEngine::on_tls_context) && set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
    } else {
        curl_blob roots{roots_.data(), roots_.size(), CURL_BLOB_NOCOPY};
        ok = ok && set(CURLOPT_CAINFO_BLOB, &roots);
    }
    if (!ok) return "TLS settings not supported by this build";

    ok = set(CURLOPT_OPENSOCKETFUNCTION, &CurlEngine::on_open_socket) && set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this)) &&
         set(CURLOPT_CLOSESOCKETFUNCTION, &CurlEngine::on_close_socket) && set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this)) &&
         set(CURLOPT_WRITEFUNCTION, &Transfer::on_body) && set(CURLOPT_WRITEDATA, static_cast<void*>(&t)) &&
         set(CURLOPT_HEADERFUNCTION, &Transfer::on_header) && set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
    if (req.time_limit) ok = ok && set(CURLOPT_TIMEOUT_MS, static_cast<long>(req.time_limit->count()));

    const bool has_body = req.method != "GET" && req.method != "HEAD";
    if (req.method == "GET") {
        ok = ok && set(CURLOPT_HTTPGET, 1L);
    } else if (req.method == "HEAD") {
        ok = ok && set(CURLOPT_NOBODY, 1L);
    } else {
        ok = ok && set(CURLOPT_POST, 1L);
        if (req.method != "POST") ok = ok && set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
        if (req.body_file) {
            const auto length = req.body_file->length();
            t.feed = std::make_shared<BodyFeed>(std::move(*t.request.body_file));
            t.feed->transfer = &t;
            ok = ok && set(CURLOPT_READFUNCTION, &Transfer::on_read) && set(CURLOPT_READDATA, static_cast<void*>(&t)) &&
                 set(CURLOPT_POSTFIELDSIZE_LARGE, length ? static_cast<curl_off_t>(*length) : curl_off_t{-1});
        } else {
            ok = ok && set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size())) &&
                 set(CURLOPT_POSTFIELDS, req.body.data());
        }
    }
    if (!ok) return "failed to set up the request";

    // Exactly the caller's headers: an empty value is written "Name;", and
    // curl's own Accept, Expect and form Content-Type are suppressed.
    auto add = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(t.headers, line.c_str());
        if (next == nullptr) return false;
        t.headers = next;
        return true;
    };
    auto given = [&](std::string_view name) {
        for (const auto& h : req.headers) {
            if (same_header_name(h.name, name)) return true;
        }
        return false;
    };
    for (const auto& h : req.headers) ok = ok && add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    if (!given("Accept")) ok = ok && add("Accept:");
    if (!given("Expect")) ok = ok && add("Expect:");
    if (has_body && !given("Content-Type")) ok = ok && add("Content-Type:");
    ok = ok && set(CURLOPT_HTTPHEADER, t.headers);
    if (!ok) return "failed to set the request headers";
    return {};
}

int CurlEngine::on_socket(CURL*, curl_socket_t fd, int what, void* engine, void*) {
    auto& self = *static_cast<CurlEngine*>(engine);
    auto it = self.sockets_.find(fd);
    if (what == CURL_POLL_REMOVE) {
        if (it == self.sockets_.end()) return 0;
        // A connection curl no longer watches is back in the pool, or about to be closed through
        // on_close_socket. Another may already be closed: only the watch goes.
        if (it->second->connection && it->second->input_wanted) {
            try {
                self.kept_.insert(fd);
            } catch (...) {
                // not checked for stray input, then
            }
        }
        self.sockets_.erase(it);
        return 0;
    }
    // curl calls about the number, so it names a socket curl holds. A watch left on it may be of
    // a socket curl closed unseen.
    const std::optional<SocketIdentity> identity = identity_of(fd);
    if (it != self.sockets_.end() && !(identity && it->second->identity == *identity)) {
        self.sockets_.erase(it);
        it = self.sockets_.end();
    }
    if (it == self.sockets_.end()) {
        self.kept_.erase(fd);  // in use again
        // A socket that cannot be watched (no descriptor left) leaves its exchange to its time
        // limit; failing the callback would fail every exchange of the engine from then on.
        if (!identity) return 0;
        std::unique_ptr<Socket> watch;
        try {
            watch = std::make_unique<Socket>(self.executor_, ++self.next_socket_id_, *identity, is_network_stream(fd));
        } catch (...) {
            return 0;
        }
        const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (duplicate < 0) return 0;
        std::error_code ec;
        watch->descriptor.assign(duplicate, ec);
        if (ec) {
            ::close(duplicate);
            return 0;
        }
        try {
            it = self.sockets_.emplace(fd, std::move(watch)).first;
        } catch (...) {
            return 0;  // the watch closed its duplicate
        }
    }
    Socket& socket = *it->second;
    socket.wanted = what & (CURL_POLL_IN | CURL_POLL_OUT);
    if (socket.wanted & CURL_POLL_IN) socket.input_wanted = true;
    self.watch(fd, socket);
    return 0;
}

int CurlEngine::on_timer(CURLM*, long timeout_ms, void* engine) {
    auto& self = *static_cast<CurlEngine*>(engine);
    if (timeout_ms < 0) {
        self.timer_.cancel();
        return 0;
    }
    self.timer_.expires_after(std::chrono::milliseconds(timeout_ms));
    self.timer_.async_wait([weak = self.weak_from_this()](std::error_code ec) {
        if (ec) return;
        if (auto engine = weak.lock()) engine->act(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
}

curl_socket_t CurlEngine::on_open_socket(void*, curlsocktype purpose, struct curl_sockaddr* address) {
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int CurlEngine::on_close_socket(void* engine, curl_socket_t fd) {
    auto& self = *static_cast<CurlEngine*>(engine);
    self.sockets_.erase(fd);
    self.kept_.erase(fd);
    ::close(fd);
    return 0;
}

CURLcode CurlEngine::on_tls_context(CURL*, void* ssl_context, void* engine) {
    auto& self = *static_cast<CurlEngine*>(engine);
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), self.root_store_.get());
    return CURLE_OK;
}

void CurlEngine::watch(curl_socket_t fd, Socket& socket) {
    auto start = [&](asio::posix::descriptor_base::wait_type type, int direction, bool& pending) {
        pending = true;
        socket.descriptor.async_wait(type, [weak = weak_from_this(), fd, id = socket.id, direction](std::error_code ec) {
            if (auto engine = weak.lock()) engine->on_ready(fd, id, direction, ec);
        });
    };
    if ((socket.wanted & CURL_POLL_IN) && !socket.reading) {
        start(asio::posix::descriptor_base::wait_read, CURL_CSELECT_IN, socket.reading);
    }
    if ((socket.wanted & CURL_POLL_OUT) && !socket.writing) {
        start(asio::posix::descriptor_base::wait_write, CURL_CSELECT_OUT, socket.writing);
    }
}

void CurlEngine::on_ready(curl_socket_t fd, std::uint64_t socket_id, int direction, std::error_code ec) {
    // A cancelled wait was cancelled by whoever reset the socket's state.
    if (ec == asio::error::operation_aborted) return;
    auto it = sockets_.find(fd);
    if (it == sockets_.end() || it->second->id != socket_id) return;
    Socket& socket = *it->second;
    const bool reading = direction == CURL_CSELECT_IN;
    (reading ? socket.reading : socket.writing) = false;
    if (!(socket.wanted & (reading ? CURL_POLL_IN : CURL_POLL_OUT))) return;
    act(fd, ec ? direction | CURL_CSELECT_ERR : direction);
    // curl may have closed the socket, or opened another under the same number.
    it = sockets_.find(fd);
    if (it != sockets_.end() && it->second->id == socket_id) watch(fd, *it->second);
}

void CurlEngine::act(curl_socket_t fd, int events) {
    // curl places an exchange that was added since on a connection in this call: none of the
    // kept ones that had something to say may be it.
    if (placing_) {
        placing_ = false;
        drop_stray_connections();
    }
    int running = 0;
    curl_multi_socket_action(multi_, fd, events, &running);
    finish_done_transfers();
}

void CurlEngine::drop_stray_connections() {
    if (kept_.empty()) return;
    std::vector<pollfd> kept;
    kept.reserve(kept_.size());
    for (const curl_socket_t fd : kept_) kept.push_back(pollfd{fd, POLLIN | POLLPRI | POLLRDHUP, 0});
    if (::poll(kept.data(), kept.size(), 0) <= 0) return;
    for (const pollfd& p : kept) {
        if (p.revents & POLLNVAL) {
            kept_.erase(p.fd);  // not open: whatever closed it, the number is not curl's any more
        } else if (p.revents != 0) {
            make_unusable(p.fd);
        }
    }
}

void CurlEngine::finish_done_transfers() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        Transfer* t = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
        curl_multi_remove_handle(multi_, easy);
        if (t == nullptr) continue;
        t->active = false;
        t->done = true;
        if (code == CURLE_OK) {
            if (!t->head_ready) {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                t->status = static_cast<std::uint16_t>(status);
            }
        } else if (t->local_failure) {
            t->failure = HttpError{std::move(*t->local_failure)};
        } else {
            std::string text = curl_easy_strerror(code);
            if (t->error[0] != '\0') text += std::string(": ") + without_elapsed_time(t->error.data());
            t->failure = HttpError{std::move(text)};
        }
        t->wake();
    }
}

std::string CurlEngine::read_ahead(const std::shared_ptr<BodyFeed>& feed) {
    struct Chunk {
        std::string data;
        int error = 0;
    };
    feed->reading = true;
    std::string failure = FilePool::of(executor_).post(
        executor_,
        [feed] {
            Chunk chunk;
            chunk.data.resize(kBodyChunkBytes);
            for (;;) {
                const ssize_t got = ::read(feed->file.fd(), chunk.data.data(), chunk.data.size());
                if (got >= 0) {
                    chunk.data.resize(static_cast<std::size_t>(got));
                    return chunk;
                }
                if (errno != EINTR) {
                    chunk.error = errno;
                    chunk.data.clear();
                    return chunk;
                }
            }
        },
        [feed](Result<Chunk, std::string> read) {
            feed->reading = false;
            if (!read) {
                feed->failure = "failed to read the request body file: " + read.error();
            } else if (read->error != 0) {
                feed->failure = "failed to read the request body file (os error " + std::to_string(read->error) + ")";
            } else if (read->data.empty()) {
                feed->ended = true;
            } else {
                feed->chunk = std::move(read->data);
                feed->offset = 0;
            }
            Transfer* t = feed->transfer;
            if (t == nullptr || !t->active) return;
            CurlEngine& engine = *t->engine;
            curl_easy_pause(t->easy, CURLPAUSE_CONT);
            engine.finish_done_transfers();
        });
    if (!failure.empty()) feed->reading = false;
    return failure;
}

// ---- the body of a streamed response ---------------------------------------------------------

}  // namespace zanthagent::agent::client::detail

namespace zanthagent::agent::client {

asio::awaitable<Result<std::string, HttpError>> ResponseBody::read_all() {
    std::shared_ptr<detail::Transfer> transfer = std::move(transfer_);
    if (!transfer) co_return Err{HttpError{"the response body was already read"}};
    if (!transfer->done) co_await transfer->park();
    if (!transfer->done) co_return Err{HttpError{"request abandoned"}};
    if (transfer->failure) co_return Err{*transfer->failure};
    co_return std::move(transfer->body);
}

}  // namespace zanthagent::agent::client
