/*
 * Gives the export frame its test versions of fault injection and configuration resolution, and a
 * logger that writes into memory. A create request passes through resolve_config, which turns the
 * request's overrides into either a refusal or a configuration paired with a new TestingLogger.
 * The fault countdown and the log text are process-wide, not per agent, so the C entry points at
 * the end take no agent handle, and whatever one test leaves in them is seen by the next. Arm a
 * fault before the call it should hit, and drain the log before the action whose lines matter.
 */
#include "testing_seams.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "agent/client/trusted_roots.h"
#include "exports/internal/config_resolution.h"
#include "exports/internal/frame.h"
#include "json/read.h"

namespace zanthagent::exports::internal {

namespace {

// The contained body that is to fault, counted from 1 for the next one; 0 for none.
std::atomic<std::uint32_t> g_fail_countdown{0};

struct LogLines {
    // Guards text, which loggers append to from whichever thread logs while a test may be taking
    // it.
    std::mutex mu;
    std::string text;
};
LogLines& log_lines() {
    // Constructed on first use, which the language makes thread-safe, and shared by every
    // TestingLogger, so lines of several agents end up in one text.
    static LogLines lines;
    return lines;
}

class TestingLogger final : public agent::logging::LoggerDelegate {
public:
    explicit TestingLogger(agent::logging::Level max) : max_(max) {}
    bool enabled(agent::logging::Level level) const override { return level <= max_; }
    // Does not ask enabled() itself: a message that arrives here is written whatever its level, so
    // filtering is the caller's part.
    void log(agent::logging::Level level, std::string_view target, std::string_view message) const override {
        append(agent::logging::level_name(level), target, message);
    }
    void log_payload(std::string_view target, std::string_view message) const override {
        append("PAYLOAD", target, message);
    }
    std::string debug() const override { return "TestingLogger"; }

private:
    static void append(std::string_view kind, std::string_view target, std::string_view message) {
        auto& lines = log_lines();
        std::lock_guard lock(lines.mu);
        // The whole line goes in under one lock, so lines of different threads cannot mix and a
        // search for "LEVEL target|message" stays reliable.
        lines.text.append(kind).append(" ").append(target).append("|").append(message).append("\n");
    }
    agent::logging::Level max_;
};

// Matches the exact spelling that level_name gives. A name that matches none yields Trace, so a
// misspelt level logs more instead of failing.
agent::logging::Level level_named(const std::string& name) {
    static constexpr agent::logging::Level kLevels[] = {agent::logging::Level::Error, agent::logging::Level::Warn,
                                                        agent::logging::Level::Info, agent::logging::Level::Debug,
                                                        agent::logging::Level::Trace};
    for (auto level : kLevels) {
        if (agent::logging::level_name(level) == name) return level;
    }
    return agent::logging::Level::Trace;
}

// The request's "overrides" as an untyped object (empty unless the request gives an object): keys
// of no configuration layer steer this stand-in as well.
nlohmann::json steering_of(std::string_view request_text) {
    auto request = json::parse(request_text);
    if (!request || !request->is_object()) return nlohmann::json::object();
    auto it = request->find("overrides");
    if (it == request->end() || !it->is_object()) return nlohmann::json::object();
    return std::move(*it);
}

}  // namespace

// With the countdown at 2, the first call swaps in 1 and returns, and the second swaps in 0 and
// throws; at 0 calls pass untouched. A failed exchange reloads left, so when threads race, exactly
// one of them takes the step from 1 to 0 and throws.
void fault_point() {
    std::uint32_t left = g_fail_countdown.load();
    while (left > 0 && !g_fail_countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) throw std::runtime_error("forced internal fault");
}

ConfigResolution resolve_config(const CreateAgentReq& request, std::string_view request_text) {
    const nlohmann::json overrides = steering_of(request_text);
    const std::string outcome = overrides.value("outcome", "");
    if (outcome == "config_error") {
        return config::error::AgentConfigError{"configuration refused", false, {"first warning"}};
    }
    if (outcome == "no_config") return ConfigDisabled{};

    agent::AgentConfig config;
    config.agent_type = request.agent_type;
    config.agent_version = request.agent_version;
    // Reads as 00000000-0000-4000-8000-000000000001, a well-formed version 4 UUID. Tests compare
    // this text and address diagnostics requests to it, so change them together.
    config.agent_uuid.bytes = {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 1};
    config.host_identifier = "testing-host";
    config.applications.first.app_id = "app-1";
    config.applications.first.api_key = "key-1";
    config.applications.first.hmac_key = "app-1";
    config.applications.first.max_header_size = 10240;  // the configuration default
    config.applications.first.allow_payloads = overrides.value("allow_payloads", false);
    config.applications.first.allow_log_payloads = overrides.value("allow_log_payloads", false);
    config.applications.first.enable_json_body_inspection = overrides.value("enable_json_body_inspection", false);
    config.endpoint_config = {overrides.value("api_url", "https://127.0.0.1:1/api"),
                              overrides.value("input_url", "https://127.0.0.1:1/input"), "", ""};
    config.endpoint_config.js_agent_url = overrides.value("js_agent_url", "");
    config.endpoint_config.js_agent_api_url = overrides.value("js_agent_api_url", "");
    // The presence check is needed because operator[] on a const object requires the key to exist;
    // without the key the field keeps its own default.
    if (overrides.contains("password_hmac_key")) {
        config.applications.first.password_hmac_key = overrides["password_hmac_key"].get<std::string>();
    }
    if (overrides.contains("app_id")) config.applications.first.app_id = overrides["app_id"].get<std::string>();
    config.update_policy = overrides.value("update_policy", false);
    config.send_events = overrides.value("send_events", false);
    if (overrides.value("send_mode", "") == "Demo") config.send_mode = config::model::internal::SendMode::Demo;
    config.log_config.destination = config::model::internal::LogDestination::StdOut;
    config.enabled = overrides.value("enabled", true);
    config.push_enablements = overrides.value("push_enablements", false);
    if (overrides.contains("cache_dir")) config.cache_dir = overrides["cache_dir"].get<std::string>();
    auto logger = std::make_shared<TestingLogger>(level_named(overrides.value("log_level", "TRACE")));
    return ResolvedConfig{std::move(config), std::move(logger)};
}

}  // namespace zanthagent::exports::internal

extern "C" ZANTH_API void zanth_testing_fail_next_call(void) { zanthagent::exports::internal::g_fail_countdown = 1; }

extern "C" ZANTH_API void zanth_testing_fail_call_after(uint32_t skip) {
    // The extra one is the faulting body itself: skip 1 stores 2, so one body passes and the next
    // throws.
    zanthagent::exports::internal::g_fail_countdown = skip + 1;
}

extern "C" ZANTH_API void zanth_testing_trust_root(const uint8_t *pem, uint64_t len) {
    zanthagent::agent::client::testing::add_trusted_root_for_tests(
        std::string_view(reinterpret_cast<const char *>(pem), static_cast<std::size_t>(len)));
}

// Copying and clearing share one lock, so a line logged in between cannot be lost. A negative
// result keeps the text, and the caller can try again with another buffer.
extern "C" ZANTH_API int32_t zanth_testing_take_log(uint8_t *buf, uint64_t capacity) {
    auto &lines = zanthagent::exports::internal::log_lines();
    std::lock_guard lock(lines.mu);
    const int32_t result = zanthagent::exports::internal::copy_out(std::string_view(lines.text), buf, capacity);
    if (result >= 0) lines.text.clear();
    return result;
}
