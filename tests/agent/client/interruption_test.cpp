// Time limits and the stop signal end requests in flight on the background loop.
#include <chrono>

#include <gtest/gtest.h>

#include "agent/async/event_loop_task_context.h"
#include "agent/async/task_manager.h"
#include "client_fixture.h"
#include "recording_logger.h"

namespace zanthagent::agent::async {
namespace {

using namespace std::chrono_literals;
using client::HttpClient;
using client::Request;
using testing::FakeService;
using testing::ScriptedResponse;

// Holds a service whose /hang path takes a request and never answers it. The tests pair a stop
// signal with a time limit and set one of them out of reach, so that it is clear which of the two
// ended a wait.
class InterruptionTest : public testing::ClientTest {
protected:
    InterruptionTest() { service_.on("", "/hang", {}, ScriptedResponse::never_answered()); }

    std::shared_ptr<testing::RecordingLogger> logger_ = std::make_shared<testing::RecordingLogger>();
    FakeService service_;
};

TEST_F(InterruptionTest, AnAnswerAfterTheTimeLimitIsNeverSeen) {
    // The answer comes after 300 ms, six times the 50 ms limit used below, so it arrives when the
    // caller has already given up.
    service_.on("", "/late", {}, ScriptedResponse::after(300ms));
    // The sending half stays in scope and is never used, so the time limit is what ends the waits
    // in this test.
    auto [stop_tx, stop_rx] = oneshot::channel<Unit>();
    EventLoopTaskContext context(logger_, stop_rx);
    const auto client = new_client();
    // One path never answers and the other answers too late. Both must give the same kind and the
    // same text.
    for (const char* path : {"/hang", "/late"}) {
        SCOPED_TRACE(path);
        auto outcome = run(context.handle_response(client.start(get(service_.https_url() + path)), 50ms, "eventsender"));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind, IoErrorKind::TimedOut);
        EXPECT_EQ(outcome.error().message, "Client for eventsender timed out while connecting");
    }
    // The abandoned exchanges left the client usable.
    auto outcome = run(context.handle_response(client.start(get(service_.http_url() + "/fine")), 10s, "eventsender"));
    ASSERT_TRUE(outcome) << outcome.error().message;
    // This path has no script of its own and gets the service's default answer, 200.
    EXPECT_EQ(outcome->status, 200);
}

// A body that stops arriving is given up when the request's time is up or the agent stops, each
// with its own text.
TEST_F(InterruptionTest, ABodyThatStallsEndsAtTheDeadlineOrTheStopSignal) {
    // The head announces 1000 bytes, 11 of them arrive, and the last argument keeps the connection
    // open, so the reader sees silence and not a closed connection.
    service_.on("", "/stall", {}, ScriptedResponse::cut(200, "first bytes", 1000, true));
    const auto client = new_client();
    for (const bool stopping : {false, true}) {
        SCOPED_TRACE(stopping ? "stop signal" : "deadline");
        // The channel carries a single value, so each round needs a new one, and a context built
        // on it.
        auto [stop_tx, stop_rx] = oneshot::channel<Unit>();
        EventLoopTaskContext context(logger_, stop_rx);
        // This returns once the head is in, although the body is incomplete. The 10 s limit
        // therefore does not come into play, and the body has its own deadline below.
        auto response = run(context.handle_response(client.start(get(service_.http_url() + "/stall")), 10s, "policyloader"));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->header("content-length"), "1000");
        // The signal is sent before the read begins. The read must notice one that is already
        // waiting as well as one that comes later.
        if (stopping) {
            ASSERT_TRUE(stop_tx.send(Unit{}));
        }
        // When stopping, the deadline is an hour away and the signal has to end the read.
        // Otherwise no signal is sent and the 50 ms deadline has to.
        const auto deadline = std::chrono::steady_clock::now() + (stopping ? 1h : 50ms);
        auto body = run(context.read_body(*response, deadline, "policyloader"));
        ASSERT_FALSE(body);
        // Both endings share this kind, so the message is what tells a shutdown from an expired
        // deadline.
        EXPECT_EQ(body.error().kind, IoErrorKind::TimedOut);
        EXPECT_EQ(body.error().message,
                  stopping ? "Interrupted by agent shutdown" : "Client for policyloader timed out while reading the body");
    }
    // A body that arrives whole is read within the same bounds.
    auto [stop_tx, stop_rx] = oneshot::channel<Unit>();
    EventLoopTaskContext context(logger_, stop_rx);
    service_.on("", "/whole", {}, ScriptedResponse::answer(200, "all of it"));
    auto response = run(context.handle_response(client.start(get(service_.http_url() + "/whole")), 10s, "policyloader"));
    ASSERT_TRUE(response) << response.error().message;
    auto body = run(context.read_body(*response, std::chrono::steady_clock::now() + 10s, "policyloader"));
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "all of it");
}

// A response judged by its status has its body let arrive, so that the connection serves the next
// request; a body still arriving when the wait ends, at its limit or at the stop signal, goes with
// its connection.
TEST_F(InterruptionTest, ADrainedBodyLeavesItsConnectionToTheNextRequest) {
    // The head is sent first and the body 5 ms later, so the body is still on its way when the
    // status is judged.
    service_.on("", "/apart", {}, ScriptedResponse::body_apart(200, "the rest", 5ms));
    service_.on("", "/stall", {}, ScriptedResponse::cut(200, "first bytes", 1000, true));
    const struct {
        const char* what;
        bool tls;
        const char* path;
        std::chrono::nanoseconds limit;
        bool stopping;
        std::uint64_t connections;  // for this request and the next
    } rows[] = {
        {"body apart from the head, over TLS", true, "/apart", 10s, false, 1},
        {"stalled body at the limit", false, "/stall", 50ms, false, 2},
        {"stalled body at the stop signal", false, "/stall", 1h, true, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string base = row.tls ? service_.https_url() : service_.http_url();
        // A new client for each row, so that no idle connection of an earlier row can be reused
        // and spoil the count.
        const auto client = new_client();
        auto [stop_tx, stop_rx] = oneshot::channel<Unit>();
        EventLoopTaskContext context(logger_, stop_rx);
        // The service is shared by the rows and its count keeps growing, so the rows compare
        // differences.
        const std::uint64_t before = service_.connections();
        // Gives back the response with its body unread. Whoever judges by status must then drain
        // the body or drop it.
        auto response = run(context.handle_status(client.start(get(base + row.path)), 10s, "eventsender"));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, 200);
        if (row.stopping) {
            ASSERT_TRUE(stop_tx.send(Unit{}));
        }
        // Takes the body over and reports nothing. Whether it was read to its end shows only in
        // the connection count below.
        run(context.drain_body(std::move(response->body), row.limit));

        auto next = send(client, get(base + "/fine"));
        ASSERT_TRUE(next) << next.error().message;
        EXPECT_EQ(next->status, 200);
        // A difference of 1 means that the second request used the first one's connection. With 2
        // the first connection was given up along with its stalled body.
        EXPECT_EQ(service_.connections() - before, row.connections);
    }
}

// Posts to the service and waits up to a long limit, like the event sender.
class PostingTask final : public ClientTask {
public:
    PostingTask(HttpClient client, std::string url) : client_(std::move(client)), url_(std::move(url)) {}
    asio::awaitable<TaskResult> run(std::unique_ptr<TaskContext> context) override {
        Request request;
        request.method = "POST";
        request.url = url_;
        request.body = "{}";
        (void)co_await context->handle_response(client_.start(std::move(request)), 150s, "eventsender");
        // The wait of 15 s after the post is longer than the 5 s the test allows for stopping, so
        // the stop has to cut this short too.
        co_return co_await context->timeout(15s);
    }

private:
    HttpClient client_;
    std::string url_;
};

// Starts a real background loop with three posts that are never answered, then measures how long
// the loop takes to end after the stop signal.
TEST_F(InterruptionTest, StoppingTheLoopEndsHangingRequestsPromptly) {
    auto manager = AsyncTaskManager::start([this](BackgroundSignals signals) {
        BackgroundProcessor::run(
            [&](const asio::any_io_executor& loop) {
                // The test root is in place just while the client is created and is removed
                // straight after, so it does not stay behind for other tests in the process.
                client::testing::add_trusted_root_for_tests(FakeService::ca_pem());
                const HttpClient client = client::create_http_client(loop);
                client::testing::clear_trusted_roots_for_tests();
                TaskList tasks;
                // Two plain connections and one over TLS, so both kinds of transport have to be
                // interrupted. The three tasks use copies of one client.
                for (const auto& base : {service_.http_url(), service_.https_url(), service_.http_url()}) {
                    tasks.push_back(std::make_unique<PostingTask>(client, base + "/hang"));
                }
                return tasks;
            },
            signals.stop, std::move(signals.start_status), logger_);
    });
    ASSERT_TRUE(manager) << manager.error();
    // Waits until all three requests have reached the service. Without this the stop could come
    // before a task had anything in flight, and the test would prove nothing.
    ASSERT_TRUE(service_.wait_for_requests(3, 10s));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager->stop_signal->send(Unit{}));
    ASSERT_TRUE(manager->join_handle->join());
    // The bound lies well below the tasks' own limits of 150 s and 15 s, so sitting out either one
    // fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace zanthagent::agent::async
