// The agent object: its start-up setting events, its lifecycle under the task-manager lock, and
// what host calls answer once the background thread is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent.h"
#include "json/read.h"
#include "recording_logger.h"
#include "regex/match_budget.h"

namespace zanthagent::agent {
namespace {

using logging::Level;
using testing::RecordingLogger;

// Both service addresses use port 1 of the local machine, so the tests need no outside server. The
// agent and event sending are switched on, which the lifecycle tests depend on.
AgentConfig test_config() {
    AgentConfig config;
    config.agent_uuid.bytes = {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 1};
    config.applications.first.app_id = "app-1";
    config.applications.first.hmac_key = "key";
    config.endpoint_config = {"https://127.0.0.1:1/api", "https://127.0.0.1:1/input", "", ""};
    config.enabled = true;
    config.send_events = true;
    config.update_policy = true;
    return config;
}

// Keeps the order in which the agent returns the events, so the tests below can compare by
// position. A failed serialization is not handled here, as value() is called directly.
std::vector<std::string> startup_json(const AgentConfig& config) {
    std::vector<std::string> out;
    for (const auto& event : Agent::startup_setting_events(config)) out.push_back(event->to_json().value());
    return out;
}

// Builds the expected text by plain joining, without escaping, so name and value must not need
// JSON escapes. The comparison is by text and therefore fixes the order of the keys too.
std::string setting(const std::string& name, const std::string& value) {
    return R"({"event_type":"app_config_setting","package":"zanth","section":"config","name":")" + name +
           R"(","value":")" + value + R"("})";
}

TEST(StartupSettingEvents, EightFromTheFirstApplicationAndTheLogSettings) {
    AgentConfig config = test_config();
    auto& first = config.applications.first;
    first.allow_payloads = true;
    first.allow_log_payloads = false;
    first.enable_json_body_inspection = true;
    first.max_header_size = 4096;
    first.reverse_proxy = true;
    first.reverse_proxy_ip_address_header = "X-Forwarded-For";
    config.log_config.enabled = false;
    config.log_config.level = Level::Debug;
    // Other applications are not reported.
    config::model::internal::Application other = first;
    // The second application differs in three of the reported settings, so a value taken from it
    // would show up in the expected list below.
    other.allow_payloads = false;
    other.max_header_size = 1;
    other.reverse_proxy_ip_address_header = "X-Other";
    config.applications.rest.push_back(other);

    EXPECT_EQ(startup_json(config), (std::vector<std::string>{
                                        setting("allow_payloads", "true"),
                                        setting("allow_log_payloads", "false"),
                                        setting("enable_json_body_inspection", "true"),
                                        setting("max_header_size", "4096"),
                                        setting("logging_enabled", "false"),
                                        setting("logging_level", "DEBUG"),
                                        setting("reverse_proxy", "true"),
                                        setting("reverse_proxy_ip_address_header", "X-Forwarded-For"),
                                    }));

    // No header configured: the empty text; every level by its name.
    config.applications.first.reverse_proxy_ip_address_header.clear();
    // The header setting is the last of the eight events, which is why back() finds it.
    EXPECT_EQ(startup_json(config).back(), setting("reverse_proxy_ip_address_header", ""));
    const std::pair<Level, const char*> levels[] = {{Level::Error, "ERROR"}, {Level::Warn, "WARN"},
                                                    {Level::Info, "INFO"},   {Level::Debug, "DEBUG"},
                                                    {Level::Trace, "TRACE"}};
    for (const auto& [level, name] : levels) {
        config.log_config.level = level;
        // Index 5 is the sixth event, logging_level, in the order checked above; a setting
        // inserted before it would shift this index.
        EXPECT_EQ(startup_json(config)[5], setting("logging_level", name));
    }
}

// Creates an agent with a recording logger for each test and shuts it down afterwards. Tests steer
// the agent through its public calls and then judge it by return values and by the records in
// logger_.
class AgentLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = Agent::new_internal(test_config(), logger_);
        ASSERT_TRUE(created) << created.error();
        agent_ = std::move(created).value();
    }
    // Also runs after tests that have already stopped and joined, so it relies on a repeated stop
    // or join reporting nothing. A test that resets agent_ skips this part.
    void TearDown() override {
        if (agent_) {
            EXPECT_FALSE(agent_->stop());
            EXPECT_FALSE(agent_->join());
        }
    }

    // Counts exact matches of the whole message, and only under the agent's own target, so records
    // from other parts do not disturb the numbers.
    std::size_t count(Level level, const std::string& message) const {
        std::size_t n = 0;
        for (const auto& r : logger_->records()) {
            if (r.level == level && r.target == "zanthagent::agent" && r.message == message) ++n;
        }
        return n;
    }

    // Returns the texts in the order they were recorded, for tests that compare a complete list
    // instead of a number.
    std::vector<std::string> messages(Level level, std::string_view target) const {
        std::vector<std::string> out;
        for (const auto& r : logger_->records()) {
            if (r.level == level && r.target == target) out.push_back(r.message);
        }
        return out;
    }

    // Shared with the agent and held by the fixture as well, so the records can still be read
    // after agent_ has been reset.
    std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
    std::unique_ptr<Agent> agent_;
};

TEST_F(AgentLifecycle, CreationLogsTheVersionAndStartsTheBackgroundThread) {
    const auto records = logger_->records();
    ASSERT_FALSE(records.empty());
    // The version line must be the very first record, ahead of anything the start of the
    // background thread logs.
    EXPECT_EQ(records.front().message, "libzanthagent Version 5.0.2");
    EXPECT_EQ(count(Level::Debug, "Initializing background tasks"), 1u);
}

TEST_F(AgentLifecycle, StopTwiceFiresOnceAndJoinsOnce) {
    EXPECT_FALSE(agent_->stop());
    EXPECT_FALSE(agent_->stop()) << "no signal is left to fire";
    // The line is logged for each call, also for the second one, which has no signal left to fire.
    EXPECT_EQ(count(Level::Info, "Shutting down..."), 2u);
    EXPECT_FALSE(agent_->join());
    EXPECT_FALSE(agent_->join()) << "no thread is left to join";
}

TEST_F(AgentLifecycle, FlushFiresOnceThenFindsNothing) {
    // True is expected from both calls: one fires the signal, and finding none left to fire is no
    // failure either. Only a signal whose listener is gone gives false, as the next test shows.
    EXPECT_TRUE(agent_->flush());
    EXPECT_TRUE(agent_->flush());
}

TEST_F(AgentLifecycle, AfterTheThreadEndedQueuesReportClosed) {
    // The stop must come before the join, since the thread ends on the stop signal. The checks
    // below need it to be gone, hence the assertions instead of expectations.
    ASSERT_FALSE(agent_->stop());
    ASSERT_FALSE(agent_->join());

    // The flush signal's listener went with the thread.
    EXPECT_FALSE(agent_->flush());
    EXPECT_TRUE(agent_->flush()) << "the signal was taken by the first flush";

    exports::ffi::RequestResponseFfi request;
    request.method = "GET";
    request.path = "/x";
    // The text comes back only from the first call on the closed queue. The calls after it give
    // nothing, and that includes the JNI form of the request, so both forms share the one notice.
    EXPECT_EQ(agent_->inspect_request_response(request), "Inspect channel closed - this will only be logged once.");
    EXPECT_EQ(agent_->inspect_request_response(request), std::nullopt);
    EXPECT_EQ(agent_->inspect_request_response(exports::jni::RequestResponseJni{}), std::nullopt);

    // Two events are handed over and the expected text names only the last one, so the caller gets
    // a single message and not one for each event.
    EXPECT_EQ(agent_->send_sanitized_events({nlohmann::json{{"b", 1}, {"a", "x"}}, nlohmann::json{{"n", 2}}}),
              R"(Failed to enqueue event for sending: {"n":2})");
    EXPECT_EQ(agent_->send_sanitized_events({}), std::nullopt);
}

TEST_F(AgentLifecycle, AFaultUnderTheLockIsWarnedAboutAndTheManagerStillServes) {
    const std::string warning =
        "Async Task Manager mutex was poisoned, reading value anyway: poisoned lock: another task failed inside";
    {
        // The inner block releases the lock before the test goes on. The stop signal is still
        // present because nothing has fired it yet.
        auto manager = agent_->lock_task_manager();
        EXPECT_TRUE(manager->stop_signal.has_value());
    }
    EXPECT_EQ(count(Level::Warn, warning), 0u) << "a clean release leaves no poison";
    // The exception leaves the block while the guard is held, so the guard is destroyed during
    // unwinding; that is what marks the lock as poisoned.
    try {
        auto manager = agent_->lock_task_manager();
        throw std::runtime_error("fault while holding the lock");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(agent_->flush());
    EXPECT_FALSE(agent_->stop());
    EXPECT_FALSE(agent_->join());
    // One warning each for flush, stop and join: the poison is not cleared by the first call that
    // meets it.
    EXPECT_EQ(count(Level::Warn, warning), 3u);
    // With the agent gone, TearDown makes no further stop or join.
    agent_.reset();
}

// "slow" backtracks past the retry limit on the values below, in a patch rule and in a sensor.
constexpr std::string_view kSlowPolicies = R"({
  "regex":{"policy_id":"rx","version":1,"data":{"version":1,"patterns":[{"id":"slow","pattern":"(a|aa)+$"}]}},
  "appsensor":{"policy_id":"as","version":1,"data":{"sensors":{"xss":{"dynamic_patterns":["slow"]}}}},
  "patches":{"policy_id":"pp","version":1,"data":{"rules":[{"id":"r1","action":"BlockIf",
    "destinations":{"check_equals":[{"path":"*"}]},"ignore":[],
    "matches":[{"all":[{"parameters":{"check_regex":{"queries":[{"name":"*","value":"slow"}]}}}],"any":[]}]}]}}})";

TEST_F(AgentLifecycle, CallsThatRunOutOfPatternMatchingAreWarnedAboutAtMostOnceASecond) {
    auto set = json::from_slice<policies::PoliciesDataUntyped>(kSlowPolicies);
    ASSERT_TRUE(set) << set.error().to_string();
    agent_->update_policies(std::move(set).value());
    // An empty list of errors shows that the policies were accepted, so the later results come
    // from the pattern and not from a policy that failed to load.
    ASSERT_EQ(messages(Level::Error, "zanthagent::agent"), std::vector<std::string>{});
    // The final "b" keeps the pattern from reaching the end, so the matcher tries the ways to
    // split the run into "a" and "aa". Four letters have 5 such splits, and 64 letters have far
    // more than the retry limit allows.
    const std::string slow = std::string(64, 'a') + "b";
    exports::ffi::PatchesRequestFfi check;
    exports::ffi::RequestResponseFfi inspection;
    inspection.query_params.emplace();
    // The loop includes its upper bound and so adds one value more than the limit; were the limit
    // 3, there would be 4 values. The extra one is what gives the call something to skip.
    for (unsigned i = 0; i <= regex::kLimitHitsPerCall; ++i) {
        check.query_params.push_back({"q", slow});
        inspection.query_params->push_back({"q", slow});
    }
    const auto ran_out = [](std::string_view call) {
        return "Pattern matching of " + std::string(call) + " stopped after " +
               std::to_string(regex::kLimitHitsPerCall) + " queries hit the retry limit; its other queries were skipped";
    };
    const std::string check_line = ran_out("a virtual-patch check");

    // A query that runs into the retry limit counts as no match, so the request is not blocked
    // although the rule covers it.
    EXPECT_FALSE(agent_->patches_full_check(check).is_blocked());
    EXPECT_EQ(messages(Level::Warn, "zanthagent::agent"), std::vector<std::string>{check_line});
    EXPECT_FALSE(agent_->patches_full_check(check).is_blocked());

    // The background inspection has a budget and a warning of its own.
    EXPECT_EQ(agent_->inspect_request_response(inspection), std::nullopt);
    // The inspection runs on the background thread, so its warning arrives some time after the
    // call has returned. The loop looks every 10 ms and gives up after 3000 rounds, about 30
    // seconds.
    for (int i = 0; i < 3000 && messages(Level::Warn, "zanthagent::agent::appfirewall").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(messages(Level::Warn, "zanthagent::agent::appfirewall"),
              std::vector<std::string>{ran_out("a request inspection")});

    EXPECT_FALSE(agent_->stop());
    EXPECT_FALSE(agent_->join());
    // The lines are read only after the agent is gone, so a count held back until the stop is
    // already in the log.
    agent_.reset();
    // The second check has a line of its own, or, counted within the second, the stop's.
    const auto lines = messages(Level::Warn, "zanthagent::agent");
    EXPECT_TRUE(lines == (std::vector<std::string>{check_line, check_line}) ||
                lines == (std::vector<std::string>{check_line, check_line + " (1 more)"}))
        << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace zanthagent::agent
