#include "agent/client/http_client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include "agent/async/race.h"
#include "agent/async/timer.h"
#include "client_fixture.h"

namespace zanthagent::agent::client {
namespace {

namespace zt = zanthagent::testing;

using namespace std::chrono_literals;
using zt::FakeService;
using zt::ScriptedResponse;

class HttpClientTest : public zt::ClientTest {
protected:
    // The request headers that are not framing (Host, Content-Length, Transfer-Encoding).
    static std::vector<std::pair<std::string, std::string>> own_headers(const zt::RecordedRequest& request) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& h : request.headers) {
            if (!same_header_name(h.first, "Host") && !same_header_name(h.first, "Content-Length") &&
                !same_header_name(h.first, "Transfer-Encoding")) {
                out.push_back(h);
            }
        }
        return out;
    }

    FakeService service_;
};

TEST_F(HttpClientTest, PostsExactlyTheGivenHeadersAndBody) {
    service_.on("POST", "/api/", {ScriptedResponse::answer(202, "accepted", {{"X-Answer", "yes"}})});
    const auto client = new_client();
    Request request;
    request.method = "POST";
    request.url = service_.http_url() + "/api/v1/app/app1/server_agent";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k1"}, {"ZanthAgent", "JVMAgent 5.0.2"}};
    request.body = R"({"events":[]})";
    const std::string body = request.body;
    const auto response = send(client, std::move(request));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 202);
    EXPECT_EQ(response->body, "accepted");
    EXPECT_EQ(response->header("x-answer"), "yes");

    const auto seen = service_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/v1/app/app1/server_agent");
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(own_headers(seen[0]), (std::vector<std::pair<std::string, std::string>>{
                                        {"Content-Type", "application/json"},
                                        {"Authorization", "Bearer k1"},
                                        {"ZanthAgent", "JVMAgent 5.0.2"},
                                    }));
}

TEST_F(HttpClientTest, AddsNoHeadersOfItsOwn) {
    const auto client = new_client();
    Request head = get(service_.http_url() + "/h");
    head.method = "HEAD";
    Request post = get(service_.http_url() + "/p");
    post.method = "POST";
    Request empty_value = get(service_.http_url() + "/e");
    empty_value.headers = {{"X-Empty", ""}};
    ASSERT_TRUE(send(client, get(service_.http_url() + "/g")));
    for (auto* request : {&head, &post, &empty_value}) ASSERT_TRUE(send(client, std::move(*request)));
    const auto seen = service_.requests();
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(seen[i].method);
        EXPECT_TRUE(own_headers(seen[i]).empty()) << own_headers(seen[i]).front().first;
        EXPECT_EQ(seen[i].header("Host"), "127.0.0.1:" + std::to_string(service_.http_port()));
    }
    EXPECT_EQ(seen[2].header("Content-Length"), "0");
    EXPECT_EQ(own_headers(seen[3]), (std::vector<std::pair<std::string, std::string>>{{"X-Empty", ""}}));
}

TEST_F(HttpClientTest, RefusesHeadersThatWouldSmuggleOthers) {
    const auto client = new_client();
    for (const auto& header : {Header{"X-A", "v\r\nX-Injected: 1"}, Header{"X A", "v"}, Header{"", "v"}}) {
        Request request = get(service_.http_url() + "/");
        request.headers = {header};
        const auto response = send(client, std::move(request));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().message, "invalid request header " + header.name);
    }
    EXPECT_TRUE(service_.requests().empty());
}

TEST_F(HttpClientTest, StreamsAFileBody) {
    char path[] = "/tmp/zanth-body-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string content(200000, 'z');
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    const auto client = new_client();
    Request request = get(service_.http_url() + "/upload");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/octet-stream"}};
    request.body_file.emplace(std::move(FileBody::open(path).value()));
    ASSERT_TRUE(send(client, std::move(request)));
    unlink(path);
    const auto seen = service_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, content);
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(content.size()));
}

TEST_F(HttpClientTest, FollowsNoRedirectAndUsesNoProxy) {
    service_.on("GET", "/moved", {}, ScriptedResponse::answer(302, "", {{"Location", "/elsewhere"}}));
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    ::setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
    const auto client = new_client();
    const auto response = send(client, get(service_.http_url() + "/moved"));
    ::unsetenv("http_proxy");
    ::unsetenv("ALL_PROXY");
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 302);
    ASSERT_EQ(service_.requests().size(), 1u);
}

TEST_F(HttpClientTest, TransportFailuresAndLimitsAreErrors) {
    service_.on("GET", "/big", {}, ScriptedResponse::answer(200, std::string(4096, 'b')));
    service_.on("GET", "/hang", {}, ScriptedResponse::never_answered());
    const auto client = new_client();

    Request big = get(service_.http_url() + "/big");
    big.max_response_bytes = 1000;
    auto response = send(client, std::move(big));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, "response body larger than 1000 bytes");

    Request slow = get(service_.http_url() + "/hang");
    slow.time_limit = 100ms;
    response = send(client, std::move(slow));
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().message.find("Timeout was reached"), std::string::npos) << response.error().message;

    // A port nothing listens on: take one, then free it.
    std::string closed_url;
    {
        FakeService gone;
        closed_url = gone.http_url();
    }
    response = send(client, get(closed_url + "/"));
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().message.find("Couldn't connect to server"), std::string::npos) << response.error().message;

    response = send(client, get("ftp://127.0.0.1/"));
    ASSERT_FALSE(response);
}

// The head is handed over as soon as it has arrived; the body, complete or cut short, after it.
TEST_F(HttpClientTest, HandsOverTheHeadBeforeTheBody) {
    service_.on("GET", "/stall", {}, ScriptedResponse::cut(503, "first bytes", 1000, true));
    service_.on("GET", "/cut", {}, ScriptedResponse::cut(200, "first bytes", 1000));
    service_.on("GET", "/whole", {}, ScriptedResponse::answer(200, "all of it"));
    const auto client = new_client();

    // A body that never ends does not hold the head back.
    auto stalled = run(client.start(get(service_.http_url() + "/stall")));
    ASSERT_TRUE(stalled) << stalled.error().message;
    EXPECT_EQ(stalled->status, 503);
    EXPECT_EQ(stalled->header("Content-Length"), "1000");
    auto first = run(agent::async::race(stalled->body.read_all(), agent::async::sleep_for(50ms)));
    EXPECT_EQ(first.index(), 1u);

    auto cut = run(client.start(get(service_.http_url() + "/cut")));
    ASSERT_TRUE(cut) << cut.error().message;
    EXPECT_EQ(cut->status, 200);
    auto body = run(cut->body.read_all());
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().message.rfind("Transferred a partial file", 0), 0u) << body.error().message;
    // The whole exchange fails with the same text.
    const auto whole = send(client, get(service_.http_url() + "/cut"));
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message, body.error().message);

    auto fine = run(client.start(get(service_.http_url() + "/whole")));
    ASSERT_TRUE(fine) << fine.error().message;
    body = run(fine->body.read_all());
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "all of it");
    body = run(fine->body.read_all());
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().message, "the response body was already read");
}

// A name (other than "localhost", which curl answers itself) that the
// system resolver maps to 127.0.0.1, or nothing.
std::optional<std::string> loopback_host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || std::string_view(name).empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return std::nullopt;
    const bool loopback = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    freeaddrinfo(found);
    return loopback ? std::optional<std::string>(name) : std::nullopt;
}

TEST_F(HttpClientTest, ReachesANameThroughTheSystemResolver) {
    const auto host = loopback_host_name();
    if (!host) GTEST_SKIP() << "this host's name does not resolve to 127.0.0.1";
    const auto client = new_client();
    for (int i = 0; i < 3; ++i) {
        const auto response = send(client, get("http://" + *host + ":" + std::to_string(service_.http_port()) + "/r"));
        ASSERT_TRUE(response) << response.error().message;
    }
    EXPECT_EQ(service_.requests().size(), 3u);
}

TEST_F(HttpClientTest, ReusesKeepAliveConnections) {
    const auto client = new_client();
    const auto copy = client;  // copies share the pool
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(send(i % 2 ? copy : client, get(service_.http_url() + "/n")));
        ASSERT_TRUE(send(client, get(service_.https_url() + "/s")));
    }
    EXPECT_EQ(service_.connections(), 2u);  // one plain, one TLS
    service_.set_fallback(ScriptedResponse::closing());
    ASSERT_TRUE(send(client, get(service_.http_url() + "/n")));
    ASSERT_TRUE(send(client, get(service_.http_url() + "/n")));
    EXPECT_EQ(service_.connections(), 3u);  // a closed connection is replaced once
}

// A response that reaches a kept connection before the next request is sent answers nothing that
// was asked: whether the service wrote it after a good answer or on accepting the connection, the
// next request goes out on a new connection and reads its own answer; that one is kept and reused.
TEST_F(HttpClientTest, AResponseNobodyAskedForIsNeverTakenAsTheNextAnswer) {
    const std::string stray = R"({"last_id":99})";
    for (const bool tls : {false, true}) {
        for (const bool on_accept : {false, true}) {
            SCOPED_TRACE(std::string(tls ? "https" : "http") + (on_accept ? ", written on accept" : ", written after an answer"));
            FakeService service;
            const std::string base = tls ? service.https_url() : service.http_url();
            // The second response is late enough to find the first exchange over and its
            // connection back in the pool.
            if (on_accept) {
                service.greet_next_connection(ScriptedResponse::answer(200, stray));
                service.on("GET", "/first", {}, ScriptedResponse::after(100ms, "first"));
            } else {
                service.on("GET", "/first", {},
                           ScriptedResponse::followed_by(ScriptedResponse::answer(200, "first"), ScriptedResponse::after(100ms, stray)));
            }
            service.on("GET", "/second", {}, ScriptedResponse::answer(200, "second"));
            const auto client = new_client();

            ASSERT_TRUE(send(client, get(base + "/first")));
            // Both responses of the first connection are on their way before the next request is made.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (service.responses_written() < 2 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            ASSERT_EQ(service.responses_written(), 2u);
            for (int i = 0; i < 2; ++i) {
                const auto response = send(client, get(base + "/second"));
                ASSERT_TRUE(response) << response.error().message;
                EXPECT_EQ(response->body, "second");
            }
            EXPECT_EQ(service.connections(), 2u);
        }
    }
}

TEST_F(HttpClientTest, RunsManyRequestsConcurrentlyOnOneLoop) {
    service_.set_fallback(ScriptedResponse::after(20ms, "ok"));
    const auto client = new_client();
    constexpr int kRequests = 40;
    int answered = 0;
    for (int i = 0; i < kRequests; ++i) {
        const std::string url = (i % 2 ? service_.http_url() : service_.https_url()) + "/r" + std::to_string(i);
        asio::co_spawn(
            executor(),
            [&answered, pending = client.send(get(url))]() mutable -> asio::awaitable<void> {
                auto response = co_await std::move(pending);
                if (response && response->body == "ok") ++answered;
            },
            asio::detached);
    }
    loop_->run([](const char*) {});
    EXPECT_EQ(answered, kRequests);
    EXPECT_EQ(service_.requests().size(), static_cast<std::size_t>(kRequests));
    EXPECT_GT(service_.connections(), 2u);  // they did overlap
}

}  // namespace
}  // namespace zanthagent::agent::client
