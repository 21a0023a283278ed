// A loopback stand-in for the cloud services: HTTP and HTTPS listeners on
// 127.0.0.1, every request recorded, answers scripted per method and target
// prefix (status, headers, body, delay, or no answer at all). Runs on its own
// thread, so tests can drive clients on theirs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanthagent::testing {

struct ScriptedResponse {
    // The usual variations.
    static ScriptedResponse answer(std::uint16_t status, std::string body = {},
                                   std::vector<std::pair<std::string, std::string>> headers = {}) {
        ScriptedResponse r;
        r.status = status;
        r.body = std::move(body);
        r.headers = std::move(headers);
        return r;
    }
    static ScriptedResponse never_answered() {
        ScriptedResponse r;
        r.hang = true;
        return r;
    }
    static ScriptedResponse after(std::chrono::milliseconds delay, std::string body = {}) {
        ScriptedResponse r;
        r.delay = delay;
        r.body = std::move(body);
        return r;
    }
    static ScriptedResponse closing() {
        ScriptedResponse r;
        r.close_connection = true;
        return r;
    }
    // The status line and a Content-Length of `declared`, then only `body` (shorter): the
    // connection is closed, or held open for ever when `stall`.
    static ScriptedResponse cut(std::uint16_t status, std::string body, std::size_t declared, bool stall = false) {
        ScriptedResponse r = answer(status, std::move(body));
        r.declared_length = declared;
        r.stall = stall;
        return r;
    }
    // The status line and headers in one write, the body in a second one `pause` later, as
    // servers that write them apart do.
    static ScriptedResponse body_apart(std::uint16_t status, std::string body, std::chrono::milliseconds pause) {
        ScriptedResponse r = answer(status, std::move(body));
        r.body_pause = pause;
        return r;
    }
    // `first`, then `unasked` on the same connection after its own delay, as if a second request
    // had come.
    static ScriptedResponse followed_by(ScriptedResponse first, ScriptedResponse unasked) {
        first.unasked = std::make_shared<const ScriptedResponse>(std::move(unasked));
        return first;
    }

    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0};
    // Never answer; the connection stays open until the service stops.
    bool hang = false;
    // Close the connection after answering.
    bool close_connection = false;
    // A Content-Length other than the body's: the connection ends after the body (or stalls).
    std::optional<std::size_t> declared_length;
    // Hold the connection open after the body for ever.
    bool stall = false;
    // Write the body apart from the head, this long after it.
    std::optional<std::chrono::milliseconds> body_pause;
    // A response written after this one although nothing asked for it.
    std::shared_ptr<const ScriptedResponse> unasked;
};

struct RecordedRequest {
    std::string method;
    std::string target;
    // In arrival order, names as the client wrote them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Which accepted connection carried it (1, 2, ... across both listeners).
    std::uint64_t connection = 0;
    bool tls = false;

    // The first header of that name (ASCII case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

enum class ServerCertificate { Valid, SelfSigned, WrongHost };

struct FakeServiceOptions {
    ServerCertificate certificate = ServerCertificate::Valid;
    std::uint16_t http_port = 0;  // 0: an ephemeral port
    std::uint16_t https_port = 0;
    // false: requests are only handed to the observer, not kept (long runs).
    bool keep_requests = true;
};

class FakeService {
public:
    explicit FakeService(FakeServiceOptions options = {});
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    std::uint16_t http_port() const;
    std::uint16_t https_port() const;
    // "http://127.0.0.1:<port>" and "https://127.0.0.1:<port>".
    std::string http_url() const;
    std::string https_url() const;
    // The CA that signs the valid and the wrong-host certificates.
    static const std::string& ca_pem();

    // Requests with this method (empty: any) whose target starts with
    // `target_prefix` get the queued responses once each, in order, then
    // `then` for ever (when given) or the fallback. Earlier rules match first.
    void on(std::string method, std::string target_prefix, std::vector<ScriptedResponse> queue,
            std::optional<ScriptedResponse> then = std::nullopt);
    // The answer to requests no rule matches; 200 with an empty body at first.
    void set_fallback(ScriptedResponse response);
    // Called on the service's thread for every request, once recorded.
    void set_observer(std::function<void(const RecordedRequest&)> observer);
    // The next connection accepted (either listener) is sent `greeting` before anything is read
    // from it; then it is served as usual.
    void greet_next_connection(ScriptedResponse greeting);

    std::vector<RecordedRequest> requests() const;
    // Waits until at least `count` requests have arrived; false after `limit`.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;
    // TCP connections accepted so far, both listeners.
    std::uint64_t connections() const;
    // Responses written in full so far: answers, greetings and unasked ones.
    std::uint64_t responses_written() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zanthagent::testing
