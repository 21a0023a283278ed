// A fixture for tests through the exported symbols of the test build whose agent talks to a
// loopback fake service: the agent's creation with service overrides, the requests the service
// received, the events they posted, and the agent's log.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "boundary_fixture.h"
#include "fake_service.h"

namespace zanthagent::testing {

using namespace std::chrono_literals;

// Polls `done` for up to ten seconds.
template <class F>
bool eventually(F&& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

inline std::vector<nlohmann::json> posted_events(const RecordedRequest& request) {
    return nlohmann::json::parse(request.body).at("events").get<std::vector<nlohmann::json>>();
}

inline std::size_t count_type(const std::vector<nlohmann::json>& events, std::string_view type) {
    std::size_t n = 0;
    for (const auto& e : events) n += e.value("event_type", "") == type;
    return n;
}

class ServiceExportsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (agent_ != nullptr) {
            EXPECT_EQ(Library::fn<FreeFn>("free_agent")(agent_), 0);
        }
        log_ += take_log();
    }

    // An agent whose services are `url`, with the given override members.
    void start(std::string url, nlohmann::json overrides) {
        overrides["api_url"] = url + "/api/v1";
        overrides["input_url"] = url + "/input";
        const std::string request =
            nlohmann::json{{"agent_type", "Jvm"}, {"agent_version", "1.2.3"}, {"overrides", overrides}}.dump();
        take_log();
        agent_ = create(request);
        ASSERT_NE(agent_, nullptr);
    }

    std::vector<RecordedRequest> requests(std::string_view method) const {
        std::vector<RecordedRequest> out;
        for (auto& r : service_.requests()) {
            if (r.method == method) out.push_back(r);
        }
        return out;
    }

    // The events of `type` posted so far, across every post in arrival order.
    std::vector<nlohmann::json> posted_of_type(std::string_view type) const {
        std::vector<nlohmann::json> out;
        for (const auto& post : requests("POST")) {
            for (auto& e : posted_events(post)) {
                if (e.value("event_type", "") == type) out.push_back(std::move(e));
            }
        }
        return out;
    }

    // Waits until at least `n` events of `type` were posted; those events.
    std::vector<nlohmann::json> wait_for_posted(std::string_view type, std::size_t n) const {
        std::vector<nlohmann::json> events;
        eventually([&] {
            events = posted_of_type(type);
            return events.size() >= n;
        });
        return events;
    }

    // Calls an agent export that takes a document.
    Answer agent_call(const char* name, std::string_view doc) const {
        auto fn = Library::fn<AgentDocFn>(name);
        return call([&](uint8_t* b, uint64_t c) { return fn(agent_, bytes(doc), doc.size(), b, c); });
    }

    // Applies a policy set; the set must be taken without errors.
    nlohmann::json apply_policies(std::string_view set) const {
        const Answer a = agent_call("update_policies", set);
        EXPECT_GT(a.result, 0) << a;
        if (a.result <= 0) return {};
        auto answer = nlohmann::json::parse(a.text);
        EXPECT_FALSE(answer.contains("errors")) << a.text;
        return answer;
    }

    void send_sanitized(const std::vector<nlohmann::json>& events) {
        const std::string doc = nlohmann::json{{"events", events}}.dump();
        EXPECT_EQ(agent_call("send_sanitized_events", doc), answered("{}"));
    }

    // Whether the log holds `line` (the test build writes "LEVEL target|message").
    bool logged(std::string_view line) {
        log_ += take_log();
        return log_.find(line) != std::string::npos;
    }

    static std::string take_log() { return take_testing_log(); }
    static void* create(std::string_view request) { return create_agent_handle(request); }

    FakeService service_;
    void* agent_ = nullptr;
    std::string log_;
};

}  // namespace zanthagent::testing
