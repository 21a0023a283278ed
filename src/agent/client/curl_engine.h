// libcurl's multi interface driven by an asio event loop: curl says which
// sockets to watch and when to wake it, the loop watches and wakes it. One
// engine is one connection pool; it lives on its loop's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <curl/curl.h>

#include "agent/client/http.h"
#include "agent/client/root_store.h"

namespace zanthagent::agent::client::detail {

// One exchange; defined with the engine.
struct Transfer;
struct BodyFeed;

class CurlEngine : public std::enable_shared_from_this<CurlEngine> {
public:
    // `trusted_roots_pem`: the only certificates TLS peers are verified against.
    CurlEngine(asio::any_io_executor executor, std::string trusted_roots_pem);
    ~CurlEngine();
    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    // Runs one exchange on the engine's loop and completes once the response head has arrived.
    // Abandoning the coroutine, or later the response's body, aborts the exchange.
    static asio::awaitable<Result<IncomingResponse, HttpError>> perform(std::shared_ptr<CurlEngine> self, Request request);

private:
    friend struct Transfer;
    struct Socket;

    static int on_socket(CURL* easy, curl_socket_t fd, int what, void* engine, void* socket_data);
    static int on_timer(CURLM* multi, long timeout_ms, void* engine);
    static curl_socket_t on_open_socket(void* engine, curlsocktype purpose, struct curl_sockaddr* address);
    static int on_close_socket(void* engine, curl_socket_t fd);
    static CURLcode on_tls_context(CURL* easy, void* ssl_context, void* engine);

    // Empty on success, else why the transfer cannot be set up.
    std::string prepare(Transfer& transfer);
    void watch(curl_socket_t fd, Socket& socket);
    void on_ready(curl_socket_t fd, std::uint64_t socket_id, int direction, std::error_code ec);
    void act(curl_socket_t fd, int events);
    // Kept connections that input or a hang-up reached while no exchange used them answer nothing
    // that will be asked: curl is made to close them instead of placing an exchange on one.
    void drop_stray_connections();
    void finish_done_transfers();
    // Has the loop's file pool read the next chunk of a file body; the pool's failure text, or empty.
    std::string read_ahead(const std::shared_ptr<BodyFeed>& feed);

    asio::any_io_executor executor_;
    std::string roots_;
    RootStore root_store_;  // with an OpenSSL backend: `roots_` parsed once
    asio::steady_timer timer_;
    CURLM* multi_ = nullptr;
    std::unordered_map<curl_socket_t, std::unique_ptr<Socket>> sockets_;  // by curl's number
    // Connections curl holds but does not watch (in its pool): open until on_close_socket.
    std::unordered_set<curl_socket_t> kept_;
    std::uint64_t next_socket_id_ = 0;
    bool placing_ = false;  // an exchange was added that curl has not yet placed on a connection
};

}  // namespace zanthagent::agent::client::detail
