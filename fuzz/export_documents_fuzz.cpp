// Every request document of the exports, read through the C entry points with a live agent, plus
// URI sanitising and the Java string decoder: any input must end in an answer under the calling
// convention, never a crash.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "agent/agent.h"
#include "exports/internal/agent_handle.h"
#include "exports/jni/java_strings.h"
#include "zanthagent.h"

namespace {

void *fuzz_agent() {
    static void *handle = [] {
        auto agent = zanthagent::agent::Agent::new_internal({}, zanthagent::agent::logging::noop_logger());
        if (!agent) std::abort();
        return const_cast<void *>(zanthagent::exports::internal::make_handle(std::move(agent).value()));
    }();
    // The agent's thread must be stopped before the library's own globals go at exit.
    static const bool freed_at_exit = [] { return std::atexit([] { free_agent(handle); }) == 0; }();
    (void)freed_at_exit;
    return handle;
}

using AgentDocFn = int32_t (*)(void *, const uint8_t *, uint64_t, uint8_t *, uint64_t);
using DocFn = int32_t (*)(const uint8_t *, uint64_t, uint8_t *, uint64_t);

// A framed answer is a length that fits, or -2 (too large to encode cannot happen here).
void expect_answer(int32_t result, uint64_t capacity) {
    if (result < 0 || static_cast<uint64_t>(result) > capacity) std::abort();
}

// An input that is a valid create-agent request makes an agent: free it, as a host would.
void free_created_agent(const uint8_t *answer, int32_t length) {
    const std::string_view text(reinterpret_cast<const char *>(answer), static_cast<std::size_t>(length));
    constexpr std::string_view key = "\"agent_ptr\":";
    const auto at = text.find(key);
    if (at == std::string_view::npos) return;
    std::uintptr_t ptr = 0;
    const char *first = text.data() + at + key.size();
    if (std::from_chars(first, text.data() + text.size(), ptr).ec != std::errc() || ptr == 0) return;
    if (free_agent(reinterpret_cast<void *>(ptr)) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static std::vector<uint8_t> out(1 << 20);
    void *agent = fuzz_agent();
    const AgentDocFn agent_exports[] = {
        update_policies, appfirewall_apply, patches_apply,     cmdi_apply,  file_access_apply,
        get_headers,     check_http_redirect, get_js_agent_script_tag, report_metrics, login_fraud_apply,
        log_message,     log_payload,         send_sanitized_events,
    };
    for (AgentDocFn fn : agent_exports) expect_answer(fn(agent, data, size, out.data(), out.size()), out.size());
    const DocFn documents[] = {create_agent, test_event_sender, test_policies};
    for (DocFn fn : documents) {
        const int32_t result = fn(data, size, out.data(), out.size());
        expect_answer(result, out.size());
        if (fn == create_agent) free_created_agent(out.data(), result);
    }

    const int32_t quick = suspicious_quick_check_apply(agent, data, size);
    if (quick < -1 || quick > 2) std::abort();
    const int32_t routes = route_info_apply(agent, data, size);
    if (routes != 0 && routes != 1) std::abort();
    const int32_t injection = check_injection(3, data, size);
    if (injection < 0 || injection > 2) std::abort();

    const int32_t sanitized = sanitize_uri(data, size, out.data(), out.size());
    if (sanitized < -1 && sanitized != -2) std::abort();
    (void)zanthagent::exports::jni::modified_utf8_to_utf16(
        std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
