// The policy exports through the exported symbols of the test build: the hints an update answers,
// decode errors delivered by the next poll, the bounded queue of updates for a polling host, polls
// whose answer does not reach the caller, and the cache file applied again by the next agent.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "boundary_fixture.h"

namespace zanthagent::testing {
namespace {

// With push_enablements on, applied updates are queued for poll_new_policies and request_policies;
// agent_, the fixture's own agent, answers both with an empty object, as a test below shows.
constexpr std::string_view kPolling = R"({"agent_type":"Jvm","agent_version":"1","overrides":{"push_enablements":true}})";

// The hints JSON of a new agent with the named flags flipped.
std::string hints(std::initializer_list<std::string_view> flipped = {}) {
    // The answers are compared as text, so the order of the flags counts: ordered_json keeps them
    // as listed, where plain json would sort them by name. The two system flags start as true, so
    // naming one of them turns it off.
    nlohmann::ordered_json h = {{"patches", false},
                                {"appfirewall", false},
                                {"cmdi", false},
                                {"headers", false},
                                {"jsagentinjection", false},
                                {"session_hijacking", false},
                                {"http_redirect", false},
                                {"local_file_access", false},
                                {"xml_body_inspection", false},
                                {"login_success_enabled", false},
                                {"login_failed_enabled", false},
                                {"system_send_routes", true},
                                {"system_send_lfi_path_discovery", true}};
    // A misspelt key would be inserted as null, and get<bool> throws on null, so a typo fails the
    // test instead of adding a flag.
    for (auto key : flipped) h[std::string(key)] = !h[std::string(key)].get<bool>();
    return h.dump();
}

// Wraps the policy exports so that a test can pass any agent, and owns the extra agents the tests
// create. Whatever is in agents_ is freed by TearDown, so a test that frees an agent itself must
// keep it out of that list.
class PolicyExportsTest : public BoundaryTest {
protected:
    Answer update(void *agent, std::string_view set) {
        static auto fn = Library::fn<AgentDocFn>("update_policies");
        return call([&](uint8_t *b, uint64_t c) { return fn(agent, bytes(set), set.size(), b, c); });
    }
    // A capacity smaller than the answer makes the result the negated length that was needed, and
    // the updates stay queued for the next poll.
    Answer poll(void *agent, uint64_t capacity = 1 << 16) {
        static auto fn = Library::fn<AgentFn>("poll_new_policies");
        return call_with([&](uint8_t *b, uint64_t c) { return fn(agent, b, c); }, capacity, 1 << 16);
    }
    Answer request(void *agent) {
        static auto fn = Library::fn<AgentFn>("request_policies");
        return call([&](uint8_t *b, uint64_t c) { return fn(agent, b, c); });
    }
    // ASSERT_NE works only in a function returning void, so a failed creation is recorded here
    // without ending the calling test.
    void *polling_agent() {
        void *agent = create(kPolling);
        EXPECT_NE(agent, nullptr);
        agents_.push_back(agent);
        return agent;
    }
    // Each free must answer 0, so a handle already freed by its test must not be listed here.
    void TearDown() override {
        for (void *agent : agents_) EXPECT_EQ(Library::fn<FreeFn>("free_agent")(agent), 0);
        BoundaryTest::TearDown();
    }

    std::vector<void *> agents_;
};

TEST_F(PolicyExportsTest, UpdateAnswersTheHintsThatHoldAfterIt) {
    EXPECT_EQ(update(agent_, "{}"), answered(R"({"enablements":)" + hints() + "}"));
    EXPECT_EQ(update(agent_, R"({"login":{"policy_id":"l","version":1,"data":{"options":)"
                             R"({"session_hijacking_enabled":true}}}})"),
              answered(R"({"enablements":)" + hints({"session_hijacking"}) + "}"));
    // The set names only systemenablements, yet session_hijacking stays on: an update replaces the
    // policies it carries and leaves the others in force. Of the three options only send_routes
    // differs from its starting value, and send_agent_logs has no hint.
    EXPECT_EQ(update(agent_, R"({"systemenablements":{"policy_id":"s","version":1,"data":{"send_routes":false,)"
                             R"("send_lfi_path_discovery":true,"send_agent_logs":false}}})"),
              answered(R"({"enablements":)" + hints({"session_hijacking", "system_send_routes"}) + "}"));
}

// Decode errors are logged and answered by the next poll, never by the update itself.
TEST_F(PolicyExportsTest, DecodeErrorsReachTheHostThroughTheNextPoll) {
    void *agent = polling_agent();
    // Drops the lines logged while the agent was created, so the log read below starts with the
    // update.
    take_log();
    // Neither broken policy changes a hint, and the answer itself gives no sign of the errors.
    EXPECT_EQ(update(agent, R"({"patches":{"policy_id":"p"},"last_id":3,"cmdi":5})"),
              answered(R"({"enablements":)" + hints() + "}"));
    const std::string patches_error = "Failed to decode patches policy: missing field `version`";
    const std::string cmdi_error = "Failed to decode cmdi policy: invalid type: integer `5`, expected struct "
                                   "CommandInjectionPolicy";
    const std::string log = take_log();
    EXPECT_NE(log.find("ERROR zanthagent::agent|" + patches_error + "\nERROR zanthagent::agent|" + cmdi_error + "\n"),
              std::string::npos)
        << log;
    // The policies are handed on as they were received, even the ones that failed to decode, such
    // as the bare 5 for cmdi. Their keys come out sorted, while the errors keep the order of the
    // log, patches before cmdi.
    EXPECT_EQ(poll(agent), answered(R"({"new_policies_and_enablements":{"enablements":)" + hints() +
                                    R"(,"policies":{"cmdi":5,"last_id":3,"patches":{"policy_id":"p"}}},"errors":[")" +
                                    patches_error + R"(",")" + cmdi_error + R"("]})"));
    // A delivered answer takes both the updates and the errors with it, so nothing is reported
    // twice.
    EXPECT_EQ(poll(agent), answered("{}"));
    // Without errors the answer has no "errors".
    update(agent, R"({"jsagentinjection":{"policy_id":"j","version":1,"enabled":true}})");
    EXPECT_EQ(poll(agent), answered(R"({"new_policies_and_enablements":{"enablements":)" + hints({"jsagentinjection"}) +
                                    R"(,"policies":{"jsagentinjection":{"enabled":true,"policy_id":"j","version":1}}}})"));
}

TEST_F(PolicyExportsTest, SixthQueuedUpdateIsDropped) {
    void *agent = polling_agent();
    // Fills the queue with five updates that set the same two keys, so the merged answer shows
    // which value won.
    for (int id = 1; id <= 5; ++id) update(agent, R"({"last_id":)" + std::to_string(id) + R"(,"dlp":)" + std::to_string(id) + "}");
    update(agent, R"({"last_id":6,"canaries":6})");
    // The later value wins for each key, hence 5 and 5. Had the oldest update made room instead,
    // the answer would hold canaries and a last_id of 6.
    EXPECT_EQ(poll(agent), answered(R"({"new_policies_and_enablements":{"enablements":)" + hints() +
                                    R"(,"policies":{"dlp":5,"last_id":5}}})"));
}

TEST_F(PolicyExportsTest, UndeliveredPollAnswersKeepTheirUpdates) {
    void *agent = polling_agent();
    update(agent, R"({"last_id":1,"dlp":1})");
    const std::string expected =
        R"({"new_policies_and_enablements":{"enablements":)" + hints() + R"(,"policies":{"dlp":1,"last_id":1}}})";
    const auto needed = static_cast<int32_t>(expected.size());
    // Three failed deliveries follow, each with its own code: a buffer of 8 bytes gives the
    // negated length, a null buffer -2, and a forced failure inside the call -1. None of them may
    // use up the queued update.
    EXPECT_EQ(poll(agent, 8).result, -needed);
    auto fn = Library::fn<AgentFn>("poll_new_policies");
    EXPECT_EQ(fn(agent, nullptr, 1 << 16), -2);
    // Affects one call only: the poll after the next update succeeds.
    fail_next_call();
    EXPECT_EQ(poll(agent).result, -1);
    // Updates applied meanwhile are answered with them.
    update(agent, R"({"last_id":2,"canaries":2})");
    // Both updates are folded into one set: dlp comes from the first, canaries from the second,
    // and last_id is the newer 2.
    EXPECT_EQ(poll(agent), answered(R"({"new_policies_and_enablements":{"enablements":)" + hints() +
                                    R"(,"policies":{"canaries":2,"dlp":1,"last_id":2}}})"));
    EXPECT_EQ(poll(agent), answered("{}"));

    update(agent, R"({"last_id":3,"dlp":3})");
    auto request_fn = Library::fn<AgentFn>("request_policies");
    // request_policies keeps the update too when it has no buffer to write to; the call after it
    // still delivers last_id 3.
    EXPECT_EQ(request_fn(agent, nullptr, 0), -2);
    EXPECT_EQ(request(agent), answered(R"({"new_policies_and_enablements":{"enablements":)" + hints() +
                                       R"(,"policies":{"dlp":3,"last_id":3}}})"));
}

TEST_F(PolicyExportsTest, RequestWithoutPushEnablementsAnswersAtOnce) {
    // The update is applied but not queued, so neither call below has anything to hand out.
    update(agent_, R"({"last_id":1,"dlp":1})");
    EXPECT_EQ(request(agent_), answered("{}"));
    EXPECT_EQ(poll(agent_), answered("{}"));
}

TEST_F(PolicyExportsTest, CacheFileIsAppliedAgainByTheNextAgent) {
    // The process id keeps test processes running at the same time apart; remove_all clears what
    // an earlier process with the same id may have left.
    const auto dir = std::filesystem::temp_directory_path() / ("zanth-policy-exports-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Dumping the path as JSON quotes and escapes it, so it can be pasted into the request text.
    const std::string overrides = R"("cache_dir":)" + nlohmann::json(dir.string()).dump();
    void *first = create(R"({"agent_type":"Jvm","agent_version":"1","overrides":{)" + overrides + "}}");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(update(first, R"({"last_id":9,"jsagentinjection":{"policy_id":"j","version":1,"enabled":true}})"),
              answered(R"({"enablements":)" + hints({"jsagentinjection"}) + "}"));
    // Freed here and therefore never added to agents_. The second agent starts only after the
    // first is gone, so the file is all that links them.
    EXPECT_EQ(Library::fn<FreeFn>("free_agent")(first), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "zanth.cache.app-1"));

    void *second =
        create(R"({"agent_type":"Jvm","agent_version":"1","overrides":{"push_enablements":true,)" + overrides + "}}");
    ASSERT_NE(second, nullptr);
    agents_.push_back(second);
    // No update was sent to this agent: the cached set is applied during creation and queued like
    // any other, with its last_id, so a polling host learns of it.
    EXPECT_EQ(poll(second), answered(R"({"new_policies_and_enablements":{"enablements":)" + hints({"jsagentinjection"}) +
                                     R"(,"policies":{"jsagentinjection":{"enabled":true,"policy_id":"j","version":1},)"
                                     R"("last_id":9}}})"));
    std::filesystem::remove_all(dir);
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is six characters long; stol skips the blanks after it and stops at the unit,
        // so "VmRSS:   5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

TEST_F(PolicyExportsTest, MemoryStaysFlatAcrossPolicySwaps) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers keep freed memory in quarantine";
#endif
    // Each swap rebuilds several kinds of policy, among them a regex pattern, so that a leak in
    // any of them adds up.
    const std::string set = R"({"regex":{"policy_id":"r","version":1,"data":{"version":1,"patterns":[)"
                            R"({"id":"p","pattern":"a+b"}]}},"login":{"policy_id":"l","version":1},)"
                            R"("localfileinclusion":{"policy_id":"f","version":1,"enabled":true},)"
                            R"("patches":{"policy_id":"p","version":1,"data":{"rules":[]}}})";
    // The test build's logger keeps every line it writes: this agent writes none.
    void *agent = create(R"({"agent_type":"Jvm","agent_version":"1","overrides":{"log_level":"WARN"}})");
    ASSERT_NE(agent, nullptr);
    agents_.push_back(agent);
    // The first thousand swaps let the allocator reach its working size; measured from a cold
    // start, that growth would count as a leak.
    for (int i = 0; i < 1000; ++i) update(agent, set);
    const long before = resident_kib();
    for (int i = 0; i < 10000; ++i) ASSERT_GT(update(agent, set).result, 0);
    // 2048 KiB over 10,000 swaps is about 210 bytes each, so losing even one small block per swap
    // goes over the limit.
    EXPECT_LT(resident_kib() - before, 2048) << "KiB grown across 10,000 swaps";
}

}  // namespace
}  // namespace zanthagent::testing
