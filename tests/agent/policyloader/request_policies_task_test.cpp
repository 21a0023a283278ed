/*
 * Drives the periodic policy request through passes against a scripted service, with a clock the
 * tests move by hand. A pass sends a GET carrying the policy versions and the last id, judges
 * status and body, hands an accepted result to the sink and, on failure, logs an error and starts
 * a back-off. The sink, the clock and the logger are tied to the fixture, so the tests read the
 * outcome from handed_, the captured log lines and the requests seen by the service.
 */
#include "agent/policyloader/request_policies_task.h"

#include <gtest/gtest.h>

#include "policies/policy_versions.h"
#include "service_task_fixture.h"

namespace zanthagent::agent::policyloader {
namespace {

namespace zt = zanthagent::testing;
using logging::Level;
using policies::PoliciesDataUntyped;
using zt::ScriptedResponse;

constexpr std::string_view kTarget = "zanthagent::agent::policyloader";

class RequestPoliciesTaskTest : public zt::ServiceTaskTest {
protected:
    // An empty url stands for the scripted service. The returned task keeps this through its sink
    // and clock callbacks, so it must not outlive the fixture; sink_errors is copied into the sink
    // and returned for each result handed over.
    RequestPoliciesTask make(bool demo = false, std::vector<std::string> sink_errors = {}, std::string url = {}) {
        if (url.empty()) url = service_.http_url() + "/api/v1";
        auto client = client::agent_mgmt::AgentManagementServiceClient::create(url, "key1",
                                                                               "app1", executor(), logger_);
        return RequestPoliciesTask(
            std::move(client.value()), params_, 0, logger_, demo,
            [this, sink_errors](std::optional<PoliciesDataUntyped> set) {
                // An empty optional is recorded as well, since that is how the task reports that
                // nothing changed.
                handed_.push_back(std::move(set));
                return sink_errors;
            },
            [this] { return now_; });
    }

    // The task also logs errors of applying a policy set at error level, so failed requests are
    // picked out by their prefix.
    std::vector<std::string> failures() const {
        std::vector<std::string> out;
        for (auto& line : logged(Level::Error, kTarget)) {
            if (line.rfind("Failed to receive policies ", 0) == 0) out.push_back(line);
        }
        return out;
    }

    const std::string params_ = policies::PolicyVersions::default_policy_versions().as_parameter_string();
    // Read by the task through the clock callback; adding to it ends a back-off without sleeping.
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
    std::vector<std::optional<PoliciesDataUntyped>> handed_;
};

TEST_F(RequestPoliciesTaskTest, GetCarriesTheVersionsAndLastIdWithOnlyTheBearerHeader) {
    // With an empty one-off list, both passes get the fallback answer, so the second sees last_id
    // 7 again.
    service_.on("GET", "/agents/", {}, ScriptedResponse::answer(200, R"({"last_id":7,"cmdi":{"x":1}})"));
    auto task = make();
    ASSERT_TRUE(pass(task));
    ASSERT_TRUE(pass(task));

    const auto seen = service_.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/agents/api/v1/apps/app1/policies/latest?" + params_ + "&last_id=0");
    EXPECT_EQ(seen[1].target, "/agents/api/v1/apps/app1/policies/latest?" + params_ + "&last_id=7");
    EXPECT_EQ(seen[0].target.substr(0, 59), "/agents/api/v1/apps/app1/policies/latest?type=appsensor:v3&");
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& h : seen[0].headers) {
        // Host depends on the service's address and is left out; what remains must be the bearer
        // header alone.
        if (h.first != "Host") own.push_back(h);
    }
    EXPECT_EQ(own, (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer key1"}}));

    // The first set went to the features; the same last_id again is "no change".
    ASSERT_EQ(handed_.size(), 2u);
    ASSERT_TRUE(handed_[0]);
    EXPECT_EQ(handed_[0]->last_id, 7u);
    EXPECT_EQ(handed_[0]->cmdi, nlohmann::json({{"x", 1}}));
    EXPECT_FALSE(handed_[1]);
    EXPECT_EQ(task.last_id(), 7u);
    EXPECT_TRUE(failures().empty());
}

TEST_F(RequestPoliciesTaskTest, StatusTable) {
    // cell_before and cell_after are the stored last id around the call. A failed row must leave
    // it as it was, and an equal id is a success without a set: 7 after 7 gives no failure and set
    // false, while 3 after 7 is refused.
    struct Case {
        std::uint16_t status;
        std::string body;
        std::uint64_t cell_before;
        std::optional<std::string> failure;  // none: success
        std::uint64_t cell_after;
        bool set;
    };
    const std::vector<Case> cases = {
        {200, R"({"last_id":7})", 0, std::nullopt, 7, true},
        {200, R"({"last_id":7})", 7, std::nullopt, 7, false},
        {200, R"({"last_id":3})", 7, "Policies response last_id field 3 was lower than current last_id 7", 7, false},
        {200, R"({"appsensor":{}})", 0, "Policies response did not have a last_id field", 0, false},
        {200, "not json", 0, "Failed to decode policy from bytes: ", 0, false},
        {400, R"({"message":"bad version"})", 0, "Policies query returned status code 400 Bad Request with message 'bad version'", 0, false},
        {400, "{}", 0, "Failed to decode policy update error message from bytes: ", 0, false},
        {503, R"({"message":"ignored"})", 0, "Policies query returned status code 503 Service Unavailable", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        std::uint64_t cell = c.cell_before;
        auto judged = RequestPoliciesTask::handle_rsp_status_code(c.status, c.body, cell);
        EXPECT_EQ(cell, c.cell_after);
        if (c.failure) {
            ASSERT_FALSE(judged);
            // Comparing only as many characters as the row gives lets decode errors end in the
            // parser's own detail.
            EXPECT_EQ(judged.error().substr(0, c.failure->size()), *c.failure);
        } else {
            ASSERT_TRUE(judged);
            EXPECT_EQ(judged->has_value(), c.set);
        }
    }
}

TEST_F(RequestPoliciesTaskTest, BackOffGrowsBy15SecondsUpTo2MinutesAndResetsOnSuccess) {
    // Eight one-off 503 answers come first; the fallback 200 is reached by the ninth request.
    service_.on("GET", "/agents/", std::vector<ScriptedResponse>(8, ScriptedResponse::answer(503)),
                ScriptedResponse::answer(200, R"({"last_id":1})"));
    auto task = make();
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(pass(task));
        // While the back-off runs, a pass only waits: no request goes out.
        now_ += std::chrono::milliseconds(task.retry_interval_ms()) - std::chrono::milliseconds(1);
        ASSERT_TRUE(pass(task));
        // With i earlier failures and this one, i + 1 requests have gone out; the waiting pass one
        // millisecond before the end adds none.
        EXPECT_EQ(service_.requests().size(), static_cast<std::size_t>(i + 1));
        now_ += std::chrono::milliseconds(1);
    }
    std::vector<std::string> expected;
    // The interval starts at 15000 ms and grows before it is used, so the first wait is 30000; the
    // seventh reaches 120000 and the eighth stays there.
    for (const char* ms : {"30000", "45000", "60000", "75000", "90000", "105000", "120000", "120000"}) {
        expected.push_back("Failed to receive policies Policies query returned status code 503 Service Unavailable, retrying in " +
                           std::string(ms) + " ms");
    }
    EXPECT_EQ(failures(), expected);

    ASSERT_TRUE(pass(task));
    EXPECT_EQ(task.retry_interval_ms(), 15000u);
    // The failed passes never reach the sink, so only the final set was handed over.
    EXPECT_EQ(handed_.size(), 1u);
}

TEST_F(RequestPoliciesTaskTest, LowerLastIdAfterSuccessBacksOffAndKeepsTheCell) {
    service_.on("GET", "/agents/", {ScriptedResponse::answer(200, R"({"last_id":7})"), ScriptedResponse::answer(200, R"({"last_id":3})")});
    // The sink reports an error for the first set, yet its id 7 is kept; that is what makes the
    // later 3 too low.
    auto task = make(false, {"cmdi: broken rule"});
    ASSERT_TRUE(pass(task));
    ASSERT_TRUE(pass(task));
    EXPECT_EQ(task.last_id(), 7u);
    EXPECT_EQ(failures(), std::vector<std::string>{"Failed to receive policies Policies response last_id field 3 was lower "
                                                   "than current last_id 7, retrying in 30000 ms"});
    // Errors of applying an accepted set are logged but are no failure of the request.
    const auto errors = logged(Level::Error, kTarget);
    EXPECT_EQ(errors.front(), "Policy update error: cmdi: broken rule");
}

TEST_F(RequestPoliciesTaskTest, TransportFailuresAndDemoMode) {
    // Nothing listens on port 1 of the loopback address.
    auto task = make(true, {}, "http://127.0.0.1:1");
    ASSERT_TRUE(pass(task));
    // In demo mode the wait after a failure is 1 ms instead of 30000.
    EXPECT_EQ(task.retry_interval_ms(), 1u);
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures()[0].rfind("Failed to receive policies Error performing policies request: policyloader: ", 0), 0u);
    EXPECT_NE(failures()[0].find(", retrying in 1 ms"), std::string::npos);
}

TEST_F(RequestPoliciesTaskTest, StopDuringAHangingRequestEndsThePassAsAFailure) {
    service_.on("GET", "/agents/", {}, ScriptedResponse::never_answered());
    auto task = make();
    std::thread stopper([this] {
        // Waiting until the service has seen the request makes stop() hit one in flight rather
        // than one not yet sent.
        ASSERT_TRUE(service_.wait_for_requests(1, std::chrono::seconds(10)));
        stop();
    });
    ASSERT_TRUE(pass(task));
    stopper.join();
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures()[0], "Failed to receive policies Error performing policies request: Client for policyloader timed "
                             "out while connecting, retrying in 30000 ms");
}

// The status is logged as soon as the head is in; a body then cut short (989 of 1000 bytes
// missing) fails the request as a body read.
TEST_F(RequestPoliciesTaskTest, ACutBodyFailsAsABodyReadAfterTheStatus) {
    service_.on("GET", "/agents/", {}, ScriptedResponse::cut(200, R"({"last_id":)", 1000));
    auto task = make();
    ASSERT_TRUE(pass(task));
    EXPECT_EQ(logged(Level::Debug, kTarget), std::vector<std::string>{"Policy request received status code: 200 OK"});
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures()[0], "Failed to receive policies Failed to read policies body: Transferred a partial file: transfer "
                             "closed with 989 bytes remaining to read, retrying in 30000 ms");
    // A cut body counts as a failure and not as "no change", so the sink is not even called with
    // an empty optional.
    EXPECT_TRUE(handed_.empty());
}

TEST_F(RequestPoliciesTaskTest, StopWhileTheBodyArrivesFailsTheBodyRead) {
    // With the last argument true the body read is still waiting for more bytes when stop() comes,
    // so the error is the interruption and not a partial transfer.
    service_.on("GET", "/agents/", {}, ScriptedResponse::cut(200, R"({"last_id":)", 1000, true));
    auto task = make();
    std::thread stopper([this] {
        // The head is in once its status is logged.
        for (int i = 0; i < 1000 && logged(Level::Debug, kTarget).empty(); ++i) {
            // At most 1000 rounds, about 10 seconds; then stop() is called anyway so that the pass
            // can end.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop();
    });
    ASSERT_TRUE(pass(task));
    stopper.join();
    EXPECT_EQ(logged(Level::Debug, kTarget), std::vector<std::string>{"Policy request received status code: 200 OK"});
    EXPECT_EQ(failures(), std::vector<std::string>{"Failed to receive policies Failed to read policies body: Interrupted "
                                                   "by agent shutdown, retrying in 30000 ms"});
    EXPECT_TRUE(handed_.empty());
}

}  // namespace
}  // namespace zanthagent::agent::policyloader
