// The virtual-patch request documents through both checks against a policy that uses every kind
// of test: any input must be refused by the reader or end in a verdict (the full check never
// answers Suspicious, payloads stay within their cut), and a blocked verdict's event must write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "features/patches/patches.h"
#include "json/read.h"
#include "../tests/features/patches/regex_table_matcher.h"

namespace {

using namespace zanthagent;
using namespace zanthagent::features::patches::patches_feature;

// Built on the first call and then shared by every input, since decoding the policy each time
// would only slow the run.
const Patches& patches() {
    static const Patches p = [] {
        // The "ip" rule tests address ranges and the "allow" rule single addresses, each with an
        // IPv4 and an IPv6 value. The four alternatives of "params" spread the parameter tests
        // over cookies, bodies, queries, headers and parameters, and the last one joins a
        // destination with a parameter test.
        constexpr std::string_view kPolicy = R"({"policy_id":"pp","version":1,"data":{"payloads":{"send_payloads":true,"send_blacklist":["secret"]},"rules":[
          {"id":"ip","action":"BlockIf","destinations":{"check_starts_with":[{"path":"/"}]},"ignore":[],
           "matches":[{"all":[{"ips":[{"type":"IPCIDR","values":["10.0.0.0/8","2001:db8::/32"]}]}],"any":[]}]},
          {"id":"allow","action":"BlockIfNot","destinations":{"check_starts_with":[{"method":"post","path":"/admin"}]},
           "ignore":[{"all":[],"any":[{"parameters":{"check_present":{"headers":["x-skip"]}}}]}],
           "matches":[{"all":[{"ips":[{"type":"IP","values":["127.0.0.1","::1"]}]}],"any":[]}]},
          {"id":"params","action":"BlockIf","destinations":{"check_equals":[{"path":"*"}]},"ignore":[],
           "matches":[{"all":[],"any":[
             {"parameters":{"check_absent":{"cookies":["session"]},"check_equals":{"parameters":[{"name":"*","value":"x"}]}}},
             {"parameters":{"check_includes":{"bodies":[{"name":".a.b","value":"drop"}]},"check_starts_with":{"queries":[{"name":"q","value":"sel"}]}}},
             {"parameters":{"check_regex":{"parameters":[{"name":"*","value":"p"}],"headers":[{"name":"*","value":"unknown"}]}}},
             {"destinations":{"check_equals":[{"method":"get","path":"null"}]},"parameters":{"check_present":{"bodies":["*"]}}}]}]}]}})";
        auto decoded = policies::patches::decode(*json::parse(kPolicy));
        // A policy that fails to decode must stop the run, or the checks would have no rules to
        // work on.
        if (!decoded) std::abort();
        // The table holds a pattern for "p" only, which finds "evil", "ev1l", "<script" or "../".
        // The policy also names "unknown", so a lookup without an entry is exercised too.
        return Patches(testing::regex_table_matcher("rx", {{"p", "(ev[i1]l|<script|\\.\\./)"}}), true).with_new_policy(std::move(decoded).value());
    }();
    return p;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is C3 A9, and only C3
// counts. The payload limit is in characters, so 2048 of them may take up to 8192 bytes. Malformed
// text is counted by the same rule and never refused.
std::size_t chars(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Code 1 is the Suspicious verdict. Details, payload and each value are optional, and a missing
// one passes.
void expect_full(const BlockStatus& status) {
    if (status.code() == 1) std::abort();
    if (!status.details || !status.details->payload) return;
    for (const auto& p : *status.details->payload) {
        if (p.val && chars(*p.val) > 2048) std::abort();
    }
}

// A template because the FFI and JNI requests are separate types that both feed blocked_event. The
// event is sanitised before it is written, so the writer is tested on the sanitised values.
template <class Doc>
void expect_event(const BlockStatus& status, const Doc& doc) {
    if (!status.details) return;
    auto event = blocked_event(*status.details, doc);
    event->sanitize("key");
    if (!event->to_json()) std::abort();
}

}  // namespace

// The three readers are tried independently, not as alternatives, so bytes that satisfy more than
// one request type run through each matching check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const Patches &p = patches();
    if (auto doc = json::from_slice<exports::ffi::PatchesRequestFfi>(bytes)) {
        const auto status = p.full_check(*doc);
        expect_full(status);
        expect_event(status, *doc);
        (void)p.quick_check(doc->remote_address, doc->method, doc->path);
    }
    // The JNI request takes the same path as the one above, but its address field is remote_addr,
    // not remote_address.
    if (auto doc = json::from_slice<exports::jni::RequestResponseJni>(bytes)) {
        const auto status = p.full_check(*doc);
        expect_full(status);
        expect_event(status, *doc);
        (void)p.quick_check(doc->remote_addr, doc->method, doc->path);
    }
    // This check consumes the document, so nothing may read it afterwards.
    if (auto doc = json::from_slice<SuspiciousQuickCheckRequest>(bytes)) {
        auto [status, event] = p.suspicious_quick_check(std::move(doc).value());
        // Verdict and event must agree both ways: a blocked status without an event aborts, and so
        // does an event without a blocked status.
        if (status.is_blocked() != (event != nullptr)) std::abort();
        if (event && !event->to_json()) std::abort();
    }
    return 0;
}
