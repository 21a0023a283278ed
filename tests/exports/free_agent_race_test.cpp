// free_agent while other host threads are inside the agent: polls waiting for policy updates and
// calls of the other exports. The polls are woken and answer "{}", the calls finish, every call
// that comes later answers that there is no agent, and nothing is read after it was freed (the
// sanitizer builds see to that).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "boundary_fixture.h"

namespace zanthagent::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPolling =
    R"({"agent_type":"Jvm","agent_version":"1","overrides":{"push_enablements":true,"log_level":"ERROR"}})";
const std::string kPollNoAgent = R"({"errors":["Failed to get agent \"agent pointer was null\""]})";

std::string error_doc(std::string_view members_before = "", std::string_view members_after = "") {
    return "{" + std::string(members_before) + R"("error":"Failed to get agent: agent pointer was null")" +
           std::string(members_after) + "}";
}

// Exports that take a document: a document they accept and their no-agent answer.
struct Call {
    const char* name;
    const char* doc;
    std::string no_agent;
};

const std::vector<Call>& calls() {
    static const std::vector<Call> rows = {
        {"update_policies", R"({"last_id":1,"systemenablements":{"enabled":true,"data":{}}})",
         R"({"errors":["Failed to get agent: agent pointer was null"]})"},
        {"appfirewall_apply", R"({"method":"GET","path":"/a","query_params":[{"name":"q","value":"x"}]})", error_doc()},
        {"patches_apply", R"({"method":"GET","path":"/a"})", error_doc("", R"(,"apply_response":{"status":"Ok"})")},
        {"cmdi_apply", R"({"command":"ls -l | wc"})", error_doc(R"("blocked":false,)")},
        {"file_access_apply", R"({"file_path":"/etc/passwd","dir_classification":"System","mode":"Read"})",
         error_doc("", R"(,"blocked":false)")},
        {"get_headers", R"({"method":"GET","path":"/"})",
         R"({"headers":[],"errors":["Failed to get agent: agent pointer was null"]})"},
        {"check_http_redirect", R"({"method":"GET","path":"/","status_code":302})", error_doc()},
        {"report_metrics", R"({"elapsed_time":5})", error_doc()},
        {"log_message", R"({"level":"trace","message":"m"})", error_doc()},
        {"send_sanitized_events", R"({"events":[{"event_type":"x"}]})", error_doc()},
    };
    return rows;
}

// Calls every export on the handle; true when each answered that there is no agent.
bool answers_no_agent(void* agent) {
    bool all = true;
    for (const auto& row : calls()) {
        auto fn = Library::fn<AgentDocFn>(row.name);
        const std::string_view doc = row.doc;
        const Answer a = call([&](uint8_t* b, uint64_t c) { return fn(agent, bytes(doc), doc.size(), b, c); });
        if (a != answered(row.no_agent)) {
            ADD_FAILURE() << row.name << ": " << a;
            all = false;
        }
    }
    for (const char* name : {"request_policies", "poll_new_policies"}) {
        const Answer a = call([&](uint8_t* b, uint64_t c) { return Library::fn<AgentFn>(name)(agent, b, c); });
        if (a != answered(kPollNoAgent)) {
            ADD_FAILURE() << name << ": " << a;
            all = false;
        }
    }
    const Answer flushed =
        call([&](uint8_t* b, uint64_t c) { return Library::fn<AgentFn>("flush_events")(agent, b, c); });
    if (flushed != answered(error_doc())) {
        ADD_FAILURE() << "flush_events: " << flushed;
        all = false;
    }
    return all;
}

TEST(FreeAgentRace, WaitingPollsAndCallsInFlightEndBeforeTheAgentGoes) {
    auto free_agent = Library::fn<FreeFn>("free_agent");
    auto request_policies = Library::fn<AgentFn>("request_policies");
    auto poll_new_policies = Library::fn<AgentFn>("poll_new_policies");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        void* agent = create_agent_handle(kPolling);
        ASSERT_NE(agent, nullptr);
        // Nothing waits for the polls once this one took what agent creation applied.
        ASSERT_GT(call([&](uint8_t* b, uint64_t c) { return poll_new_policies(agent, b, c); }).result, 0);

        std::atomic<int> polling{0};
        std::vector<std::thread> threads;
        std::vector<Answer> polled(3);
        for (auto& answer : polled) {
            threads.emplace_back([&] {
                ++polling;
                // The updates the callers apply are answered too; the last answer has none.
                for (;;) {
                    answer = call([&](uint8_t* b, uint64_t c) { return request_policies(agent, b, c); });
                    if (answer.text.find("new_policies_and_enablements") == std::string::npos) break;
                }
            });
        }
        std::atomic<bool> refused{false};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                // Each caller goes round the exports until the agent is gone.
                for (std::size_t i = t;; ++i) {
                    const Call& row = calls()[i % calls().size()];
                    auto fn = Library::fn<AgentDocFn>(row.name);
                    const std::string_view doc = row.doc;
                    const Answer a =
                        call([&](uint8_t* b, uint64_t c) { return fn(agent, bytes(doc), doc.size(), b, c); });
                    if (a == answered(row.no_agent)) break;
                    EXPECT_GT(a.result, 0) << row.name;
                    EXPECT_EQ(a.text.find("Failed to get agent"), std::string::npos) << row.name << ": " << a;
                }
                refused = true;
            });
        }
        while (polling.load() < 3) std::this_thread::yield();
        // Long enough for the polls to be waiting inside the agent, whose queue stays empty.
        std::this_thread::sleep_for(200ms);

        EXPECT_EQ(free_agent(agent), 0);
        for (auto& thread : threads) thread.join();
        EXPECT_TRUE(refused.load());
        for (const auto& answer : polled) {
            // A poll that was waiting is woken with nothing to answer; one that came in late finds no agent.
            EXPECT_TRUE(answer == answered("{}") || answer == answered(kPollNoAgent)) << answer;
        }
        // The handle's cell outlives the agent: late calls read it and find no agent.
        EXPECT_TRUE(answers_no_agent(agent));
        EXPECT_EQ(free_agent(agent), 0);
    }
}

}  // namespace
}  // namespace zanthagent::testing
