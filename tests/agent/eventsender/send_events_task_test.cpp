/*
 * Drives the event-sending task one pass at a time against a fake service and checks when it
 * posts, what it posts and what it keeps. Events come in through two queues, one of event objects
 * and one of finished JSON values, and gather in a batch. The batch goes out on the first pass, or
 * when its count, size or age calls for it, or on a flush signal. The response status then decides
 * whether the batch is cleared, kept whole or cut down to its state events. A test queues its
 * input, calls pass(), and then looks at the batch, the recorded posts and the log.
 */
#include "agent/eventsender/send_events_task.h"

#include <gtest/gtest.h>

#include "events/appconfig.h"
#include "events/sanitizer.h"
#include "service_task_fixture.h"

namespace zanthagent::agent::eventsender {
namespace {

namespace zt = zanthagent::testing;
using namespace std::chrono_literals;
using logging::Level;
using zt::ScriptedResponse;

constexpr std::string_view kTarget = "zanthagent::agent::eventsender";
constexpr const char* kUuid = "0b3e5d2a-8c1f-4e9a-9b7d-2f6c1a4e8d90";

// An event whose writing can be made to fail, with an optional payload-log form.
class ProbeEvent final : public events::Event {
public:
    // With fails set, to_value() reports an error while to_json() still works, so the tests can
    // see that a failure on the way into the batch is handled.
    explicit ProbeEvent(nlohmann::json value, bool fails = false, bool loggable = false)
        : value_(std::move(value)), fails_(fails), loggable_(loggable) {}
    events::EventPtr to_loggable() const override {
        // The payload form has a different type from the event itself, so the log shows which of
        // the two was written. Null means that there is nothing to log.
        return loggable_ ? std::make_unique<ProbeEvent>(nlohmann::json{{"event_type", "logged"}}) : nullptr;
    }
    Result<std::string, std::string> to_json() const override { return value_.dump(); }
    Result<nlohmann::json, std::string> to_value() const override {
        if (fails_) return Err{std::string("path contains invalid UTF-8 characters")};
        return value_;
    }
    void sanitize(std::string_view) override {}

private:
    nlohmann::json value_;
    bool fails_;
    bool loggable_;
};

// Written as compact JSON this is 32 bytes longer than the payload, which matters for the tests
// close to the size limit.
nlohmann::json big(std::size_t bytes) { return {{"event_type", "as"}, {"payload", std::string(bytes, 'x')}}; }

class SendEventsTaskTest : public zt::ServiceTaskTest {
protected:
    // Keeps the sending ends in the fixture, which holds the queues open while a test runs. The
    // receiving ends wait here until make() hands them to the task.
    SendEventsTaskTest() {
        auto [tx, rx] = channel::bounded<events::EventPtr>(kEventQueueCapacity);
        events_tx_ = std::move(tx);
        events_rx_ = std::move(rx);
        auto [stx, srx] = channel::bounded<nlohmann::json>(kEventQueueCapacity);
        sanitized_tx_ = std::move(stx);
        sanitized_rx_ = std::move(srx);
        auto [ftx, frx] = async::oneshot::channel<async::Unit>();
        flush_tx_.emplace(std::move(ftx));
        flush_rx_.emplace(std::move(frx));
    }

    // Posts never wait long; batches age for an hour unless told otherwise.
    static SendEventsTuning quick(std::chrono::nanoseconds max_age = 1h) { return {1ms, 50ms, max_age, 50}; }

    // Call this once per test: it moves both queue receivers into the task. Reading the metrics
    // also empties the fixture's event, so the same figures are not handed out twice.
    std::unique_ptr<SendEventsTask> make(SendEventsTuning tuning = quick(), std::string url = {}) {
        // No URL means the fake service. The tests of failed delivery pass one where nothing
        // listens.
        if (url.empty()) url = service_.http_url();
        auto client = client::input_rest::InputRestClient::create(url, "key1", "app1", "JVMAgent 5.0.2", kUuid, executor(), logger_);
        return std::make_unique<SendEventsTask>(kUuid, std::move(client.value()), std::move(events_rx_), std::move(sanitized_rx_),
                                                *flush_rx_, std::nullopt, tuning, "host-1", logger_,
                                                [this] { return std::exchange(metrics_, {}); },
                                                std::make_shared<const std::string>("hmac"));
    }

    // The events carry the values 0 to count - 1. A failed assertion in here ends this helper and
    // not the test that called it.
    void queue(std::size_t count, std::string_view name = "setting") {
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(events_tx_.try_send(std::make_unique<events::appconfig::AppConfigSettingEvent>(name, i)),
                      channel::SendStatus::Ok);
        }
    }

    // The events of the i-th post.
    std::vector<nlohmann::json> posted(std::size_t i) const {
        const auto seen = service_.requests();
        // A post that was never made gives an empty list, so the caller's expectation fails
        // instead of an index running out of range.
        if (i >= seen.size()) return {};
        return nlohmann::json::parse(seen[i].body).at("events").get<std::vector<nlohmann::json>>();
    }
    static std::size_t count_type(const std::vector<nlohmann::json>& events, std::string_view type) {
        std::size_t n = 0;
        // Each comparison adds 0 or 1. An event without a type counts as having an empty one.
        for (const auto& e : events) n += e.value("event_type", "") == type;
        return n;
    }
    std::size_t posts() const { return service_.requests().size(); }

    channel::Sender<events::EventPtr> events_tx_;
    channel::Receiver<events::EventPtr> events_rx_;
    channel::Sender<nlohmann::json> sanitized_tx_;
    channel::Receiver<nlohmann::json> sanitized_rx_;
    std::optional<async::SignalSender> flush_tx_;
    std::optional<async::SignalReceiver> flush_rx_;
    // Left empty by the tests that do not fill it, and then no metrics event is posted.
    events::metrics::MetricsEvent metrics_;
};

// Nothing was queued, so the post proves that the first pass adds the details event by itself and
// does not wait for the count, size or age limits.
TEST_F(SendEventsTaskTest, FirstPassPostsTheDetailsEventInTheEnvelope) {
    auto task = make();
    ASSERT_TRUE(pass(*task));
    const auto seen = service_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/api/v1/app/app1/server_agent");
    EXPECT_EQ(seen[0].body, std::string(R"({"hostname":"host-1","uuid":")") + kUuid +
                                R"(","events":[{"event_type":"server_agent_details"}]})");
    // An accepted post leaves nothing behind to be sent again.
    EXPECT_TRUE(task->batch().empty());
    EXPECT_EQ(logged(Level::Debug, kTarget), std::vector<std::string>{"send_events response: 200 OK"});
}

TEST_F(SendEventsTaskTest, EventKeysAreSortedAndPayloadFormsLogged) {
    auto task = make();
    queue(1);
    ASSERT_EQ(events_tx_.try_send(std::make_unique<ProbeEvent>(nlohmann::json{{"event_type", "p"}}, false, true)),
              channel::SendStatus::Ok);
    ASSERT_TRUE(pass(*task));
    const std::string body = service_.requests().at(0).body;
    // Looks for the event as text and not as parsed JSON, because parsing would hide the order of
    // the keys.
    EXPECT_NE(body.find(R"({"event_type":"app_config_setting","name":"setting","package":"zanth","section":"config","value":"0"})"),
              std::string::npos)
        << body;
    // Of the events in this post only the probe offers a payload form, so there is one payload
    // line, with that form and not the posted value.
    ASSERT_EQ(logger_->payloads().size(), 1u);
    EXPECT_EQ(logger_->payloads()[0].message, R"({"event_type":"logged"})");
}

TEST_F(SendEventsTaskTest, FiftyEventsPostAtOnceFortyNineWait) {
    auto task = make();
    // This must be out of the way first: the first batch goes out whatever its size, and would
    // hide the count limit.
    ASSERT_TRUE(pass(*task));  // the first post, at once
    queue(49);
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(posts(), 1u);
    EXPECT_EQ(task->batch().size(), 49u);
    // The 49 events still in the batch and this one make 50, which reaches the limit.
    queue(1);
    ASSERT_TRUE(pass(*task));
    ASSERT_EQ(posts(), 2u);
    EXPECT_EQ(count_type(posted(1), "app_config_setting"), 50u);
}

TEST_F(SendEventsTaskTest, SizeTriggerAndTheTwoMebibyteBound) {
    auto task = make();
    // As in the count test, the first post is used up before the limits are tried.
    ASSERT_TRUE(pass(*task));
    // Below the trigger the batch waits; above it it goes.
    sanitized_tx_.try_send(big(1500000));
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(posts(), 1u);
    // The batch grows from about 1.5 to 1.6 million bytes and passes the trigger, although it
    // holds two events and is far from an hour old.
    sanitized_tx_.try_send(big(100000));
    ASSERT_TRUE(pass(*task));
    ASSERT_EQ(posts(), 2u);
    EXPECT_EQ(count_type(posted(1), "as"), 2u);

    // A value that would take the batch to 2 MiB waits for the next batch.
    sanitized_tx_.try_send(big(1600000));
    sanitized_tx_.try_send(big(1000000));
    // The first value alone is above the trigger. Adding the second would make 2.6 million bytes,
    // over the bound of 2097152, so it is set aside and the first is posted alone.
    ASSERT_TRUE(pass(*task));
    ASSERT_EQ(posts(), 3u);
    EXPECT_EQ(count_type(posted(2), "as"), 1u);
    EXPECT_EQ(task->pending(), 1u);
    // The value set aside moves into the next batch. At about 1 million bytes it is below the
    // trigger, so it waits and no fourth post is made.
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(task->pending(), 0u);
    EXPECT_EQ(task->batch().size(), 1u);
    EXPECT_EQ(posts(), 3u);
}

TEST_F(SendEventsTaskTest, OversizedAndUnwritableEventsAreDroppedAndTheTaskGoesOn) {
    auto task = make(quick(0ns));
    // The payload alone has 2097152 bytes, so this event could not fit even into an empty batch.
    // Keeping it would block the queue for good.
    sanitized_tx_.try_send(big(2097152));
    ASSERT_EQ(events_tx_.try_send(std::make_unique<ProbeEvent>(nlohmann::json::object(), true)), channel::SendStatus::Ok);
    queue(1);
    ASSERT_TRUE(pass(*task));
    ASSERT_EQ(posts(), 1u);
    EXPECT_EQ(count_type(posted(0), "app_config_setting"), 1u);
    EXPECT_EQ(count_type(posted(0), "as"), 0u);
    const auto errors = logged(Level::Error, kTarget);
    // The unwritable event is reported first although the oversized one was queued before it: the
    // two came through different queues.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Event channel get_serializable_event returned an error: path contains invalid UTF-8 characters");
    EXPECT_EQ(errors[1].rfind("Event size is too big. Please report to Ostrel immediately - {\"event_type\":\"as\"", 0), 0u);
    // The line quotes only the beginning of the event, so an event of 2 MiB does not become a log
    // line of 2 MiB.
    EXPECT_LT(errors[1].size(), 1024u);

    // An event just below the limit still goes.
    sanitized_tx_.try_send(big(2097151 - 35));
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(count_type(posted(1), "as"), 1u);
}

TEST_F(SendEventsTaskTest, RefusedBatchIsKeptAndPostedAgain) {
    // The first post is refused and any later one accepted.
    service_.on("POST", "/api/", {ScriptedResponse::answer(503)}, ScriptedResponse::answer(200));
    auto task = make(quick(0ns));
    queue(3);
    ASSERT_TRUE(pass(*task));
    // The three settings and the details event of the first pass all stay. The wait named in the
    // log line is below a second and is written as 0.
    EXPECT_EQ(task->batch().size(), 4u);
    EXPECT_EQ(logged(Level::Error, kTarget),
              std::vector<std::string>{"Error: Request failed. Received status code: 503 Service Unavailable.  Retrying after 0 seconds"});
    ASSERT_TRUE(pass(*task));
    ASSERT_EQ(posts(), 2u);
    // The repeat has the same events in the same order, with nothing added, such as a second
    // details event.
    EXPECT_EQ(posted(1), posted(0));
    EXPECT_TRUE(task->batch().empty());
}

// What a failed post keeps of ten settings, one routes event and the details event.
struct FailedPost {
    std::uint16_t status;  // 0: nothing listens
    // Either 12, for all ten settings, the routes and the details, or 2, for the routes and the
    // details alone.
    std::size_t kept;
};
// Found by the test framework, which prints this text in place of the raw bytes of the struct.
void PrintTo(const FailedPost& c, std::ostream* os) { *os << "status " << c.status; }

class FailedPostTest : public SendEventsTaskTest, public ::testing::WithParamInterface<FailedPost> {
    // Gives the fixture a body so that it is a complete class. TEST_P derives from it and puts the
    // real test in its own override.
    void TestBody() override {}
};

TEST_P(FailedPostTest, KeepsStateEventsOrTheWholeBatch) {
    const FailedPost c = GetParam();
    // With status 0 the task is pointed away from the service, so the 200 is a filler that is
    // never sent.
    service_.on("POST", "/api/", {}, ScriptedResponse::answer(c.status == 0 ? 200 : c.status));
    auto task = make(quick(), c.status == 0 ? "http://127.0.0.1:1" : "");
    queue(10);
    sanitized_tx_.try_send(nlohmann::json{{"event_type", "appserver_routes"}, {"routes", nlohmann::json::array()}});
    // A failed post is no failure of the task: the pass still succeeds and the loop may go on.
    ASSERT_TRUE(pass(*task));
    ASSERT_EQ(task->batch().size(), c.kept);
    // The settings are gone and the two state events keep their order, with the routes in front of
    // the details.
    if (c.kept == 2) {
        EXPECT_EQ(task->batch()[0].at("event_type"), "appserver_routes");
        EXPECT_EQ(task->batch()[1].at("event_type"), "server_agent_details");
    }
    const auto errors = logged(Level::Error, kTarget);
    ASSERT_EQ(errors.size(), 1u);
    // Compares the start of the line. The rest holds the cause of a failed connection, or the
    // reason text of the status.
    EXPECT_EQ(errors[0].rfind(c.status == 0 ? "Error: Failed to send events: eventsender: "
                                            : "Error: Request failed. Received status code: " + std::to_string(c.status) + " ",
                              0),
              0u)
        << errors[0];
}

// Undelivered, and refused as unacceptable content (400, 413): only state events stay. Other
// refusals keep everything.
INSTANTIATE_TEST_SUITE_P(Outcomes, FailedPostTest,
                         ::testing::Values(FailedPost{0, 2}, FailedPost{400, 2}, FailedPost{413, 2}, FailedPost{500, 12},
                                           FailedPost{503, 12}),
                         [](const auto& info) { return "status" + std::to_string(info.param.status); });

// A post is judged by its status line: a body cut short after it (the connection closed with
// 989 of 1000 bytes missing) neither turns a refusal into a failed delivery nor an acceptance
// into a failure.
struct CutBody {
    std::uint16_t status;
    std::size_t kept;
    std::vector<std::string> errors;
};
void PrintTo(const CutBody& c, std::ostream* os) { *os << "status " << c.status; }

class CutBodyTest : public SendEventsTaskTest, public ::testing::WithParamInterface<CutBody> {
    void TestBody() override {}
};

TEST_P(CutBodyTest, TheStatusLineDecides) {
    const CutBody c = GetParam();
    // Should the task wrongly post again within the pass, it would get a 200. The count of posts
    // below would then give it away.
    service_.on("POST", "/api/", {ScriptedResponse::cut(c.status, R"({"partial":)", 1000)}, ScriptedResponse::answer(200));
    auto task = make();
    queue(10);
    sanitized_tx_.try_send(nlohmann::json{{"event_type", "appserver_routes"}, {"routes", nlohmann::json::array()}});
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(task->batch().size(), c.kept);
    // An accepted post whose body breaks off must not log an error. A refused one logs the same
    // line as with a complete body.
    EXPECT_EQ(logged(Level::Error, kTarget), c.errors);
    EXPECT_EQ(posts(), 1u);
}

// A refusal keeps all 12 events and an acceptance keeps none, just as if the body had come whole.
INSTANTIATE_TEST_SUITE_P(
    StatusLine, CutBodyTest,
    ::testing::Values(
        CutBody{503, 12, {"Error: Request failed. Received status code: 503 Service Unavailable.  Retrying after 0 seconds"}},
        CutBody{200, 0, {}}),
    [](const auto& info) { return "status" + std::to_string(info.param.status); });

// A service that writes each response's body apart from its head: the body is let arrive before
// the next post, so the posts keep to the connection of the first one.
TEST_F(SendEventsTaskTest, PostsKeepTheirConnectionWhenTheBodyComesApart) {
    service_.on("POST", "/api/", {}, ScriptedResponse::body_apart(200, R"({"status":"accepted"})", 5ms));
    auto task = make(quick(0ns));
    for (int i = 0; i < 200; ++i) {
        queue(1);
        ASSERT_TRUE(pass(*task));
    }
    EXPECT_EQ(posts(), 200u);
    // Allows for one reconnection. If the bodies were not read before the next post, the count
    // could climb towards 200.
    EXPECT_LE(service_.connections(), 2u);
    EXPECT_TRUE(task->batch().empty());
    EXPECT_TRUE(logged(Level::Error, kTarget).empty());
}

// What of a response body is let arrive before the next post: at most 64 KiB, for at most a
// second. A longer or slower body goes with its connection; the posts succeed all the same.
struct UnreadBody {
    // Also becomes the name of the generated test, so it must be unique and made of letters and
    // digits.
    const char* name;
    ScriptedResponse response;
    // With 1 the three posts shared a connection; with 3 each had to open its own.
    std::uint64_t connections;  // for three posts
};
void PrintTo(const UnreadBody& c, std::ostream* os) { *os << c.name; }

class UnreadBodyTest : public SendEventsTaskTest, public ::testing::WithParamInterface<UnreadBody> {
    void TestBody() override {}
};

TEST_P(UnreadBodyTest, KeepsTheConnectionOnlyWithinTheBounds) {
    const UnreadBody& c = GetParam();
    service_.on("POST", "/api/", {}, c.response);
    auto task = make(quick(0ns));
    for (int i = 0; i < 3; ++i) {
        queue(1);
        ASSERT_TRUE(pass(*task));
        // Checked after each pass, because a body that is too long or too slow must not keep an
        // accepted batch from being cleared.
        EXPECT_TRUE(task->batch().empty());
    }
    EXPECT_EQ(posts(), 3u);
    EXPECT_EQ(service_.connections(), c.connections);
    EXPECT_TRUE(logged(Level::Error, kTarget).empty());
}

// The bound includes 65536 bytes, so that body is read and the connection stays. One byte more, or
// a body that stalls, costs a connection per post.
INSTANTIATE_TEST_SUITE_P(
    Bounds, UnreadBodyTest,
    ::testing::Values(UnreadBody{"of64KiB", ScriptedResponse::body_apart(200, std::string(65536, 'x'), 5ms), 1},
                      UnreadBody{"over64KiB", ScriptedResponse::body_apart(200, std::string(65537, 'x'), 5ms), 3},
                      UnreadBody{"stalled", ScriptedResponse::cut(200, "{", 1000, true), 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendEventsTaskTest, AFlushTriggersOnePost) {
    auto task = make();
    ASSERT_TRUE(pass(*task));
    queue(1);
    // One event is below the count and size limits and the age limit is an hour, so this pass does
    // not post.
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(posts(), 1u);
    ASSERT_TRUE(flush_tx_->send(async::Unit{}));
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(posts(), 2u);
    queue(1);
    // The signal has been used up by the post above. Later passes must not take it for a new
    // flush, so the event stays in the batch.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pass(*task));
    EXPECT_EQ(posts(), 2u);
    EXPECT_EQ(task->batch().size(), 1u);
}

TEST_F(SendEventsTaskTest, AFlushEndsTheRetryWait) {
    service_.on("POST", "/api/", {ScriptedResponse::answer(503)}, ScriptedResponse::answer(200));
    SendEventsTuning tuning = quick();
    // Long enough that the test could not end in time unless the flush cuts the wait short.
    tuning.retry_interval = 1h;
    auto task = make(tuning);
    std::thread flusher([this] {
        // Waits until the post has arrived. A flush sent earlier could be spent before the retry
        // wait begins, and the pass would then sit out the hour.
        ASSERT_TRUE(service_.wait_for_requests(1, 10s));
        (void)flush_tx_->send(async::Unit{});
    });
    ASSERT_TRUE(pass(*task));  // refused, then the flush ends the hour's wait
    flusher.join();
    ASSERT_TRUE(pass(*task));  // posts again at once
    EXPECT_EQ(posts(), 2u);
    EXPECT_TRUE(task->batch().empty());
}

TEST_F(SendEventsTaskTest, MetricsEventCarriesHashedSessionKeys) {
    // One request to "/a" with a single duration of 2, which is therefore the smallest, the
    // largest and the total.
    metrics_.rct["/a"] = {1, 2, 2, 2};
    metrics_.sessions["sess1"] = {events::metrics::SessionIdMetric{std::nullopt, {{"ua", {"10.0.0.1"}}}}};
    auto task = make();
    ASSERT_TRUE(pass(*task));
    const auto events = posted(0);
    // The details event comes first and the metrics event follows in the same post.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].at("event_type"), "metrics");
    EXPECT_EQ(events[1].at("rct"), nlohmann::json::parse(R"({"/a":{"c":1,"mn":2,"mx":2,"t":2}})"));
    // The session is listed under the keyed hash of its id, made with the key "hmac" that make()
    // passes to the task.
    EXPECT_TRUE(events[1].at("sessions").contains(events::sanitizer::hmac_str("sess1", "hmac")));
    EXPECT_FALSE(events[1].contains("total_reqs"));
}

TEST_F(SendEventsTaskTest, ClosedQueueEndsTheTask) {
    // The line below moves the sender into a block of its own, so it is destroyed there and the
    // queue closes. The queue of JSON values stays open, so closing the event queue alone must end
    // the task.
    auto task = make();
    { auto gone = std::move(events_tx_); }
    auto outcome = pass(*task);
    // In contrast to an unwritable event, which is logged and skipped, a closed queue makes the
    // pass fail.
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Send channel disconnected");
    EXPECT_EQ(logged(Level::Error, kTarget),
              std::vector<std::string>{"Event channel get_serializable_event returned an error: Send channel disconnected"});
}

}  // namespace
}  // namespace zanthagent::agent::eventsender
