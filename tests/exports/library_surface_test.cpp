// Loads the shipped library the way a language agent does and checks its
// surface: zanth_get_version, and that it exports exactly the C and JNI
// interface.
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using GetVersion = int32_t (*)(uint8_t *, uint64_t);

// The library is loaded once for the whole suite, which is why the handle is static.
class LibraryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves the library's functions at load, so a missing dependency fails here
        // and not in a later call. RTLD_LOCAL keeps its symbols out of the global scope; the test
        // reaches them through dlsym.
        handle_ = dlopen(ZANTH_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    static void TearDownTestSuite() {
        // The teardown also runs after a failed load, when there is nothing to close.
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = nullptr;
    }
    static void *handle_;
};
void *LibraryTest::handle_ = nullptr;

// The capacity is what the library is told, not the real size: the buffer has 16 bytes in each
// case, even with UINT64_MAX.
struct VersionCase {
    const char *label;
    bool null_buffer;
    uint64_t capacity;
    int32_t expected;
};

TEST_F(LibraryTest, GetVersion) {
    auto get_version = reinterpret_cast<GetVersion>(dlsym(handle_, "zanth_get_version"));
    ASSERT_NE(get_version, nullptr) << dlerror();

    // "5.0.2" takes five bytes, so capacity 4 answers -5. A null buffer is judged before the
    // capacity: with 4 it answers -2, not -5.
    const VersionCase cases[] = {
        {"exact capacity", false, 5, 5},
        {"larger buffer", false, 16, 5},
        {"capacity not truncated", false, UINT64_MAX, 5},
        {"one byte short: the needed length, negated", false, 4, -5},
        {"zero capacity", false, 0, -5},
        {"null buffer", true, 5, -2},
        {"null buffer, short capacity", true, 4, -2},
    };
    constexpr uint8_t kUntouched = 0xA5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::array<uint8_t, 16> buf;
        buf.fill(kUntouched);
        EXPECT_EQ(get_version(c.null_buffer ? nullptr : buf.data(), c.capacity), c.expected);

        std::array<uint8_t, 16> want;
        want.fill(kUntouched);
        // No terminator is expected: a zero byte after the text would replace the fill value and
        // fail the comparison.
        if (c.expected > 0) std::memcpy(want.data(), "5.0.2", 5);
        EXPECT_EQ(buf, want) << "wrote outside the version bytes, or wrote on error";
    }
}

const std::set<std::string> kCExports = {
    "create_agent", "free_agent", "zanth_get_version", "update_policies", "get_headers",
    "appfirewall_apply", "report_metrics", "request_policies", "poll_new_policies",
    "flush_events", "patches_apply", "suspicious_quick_check_apply", "route_info_apply",
    "sanitize_uri", "send_sanitized_events", "log_message", "log_payload",
    "get_js_agent_script_tag", "check_http_redirect", "cmdi_apply", "file_access_apply",
    "login_fraud_apply", "test_agent", "test_event_sender", "test_policies", "check_injection",
};

// Kept without the JNI prefix, which the test adds. None has an underscore, which JNI would escape
// in the symbol name.
const std::set<std::string> kJavaMethods = {
    "createAgent", "testAgent", "generateHmacKey", "updatePolicies", "requestPolicies",
    "pollNewPolicies", "performAppFirewallInspection", "applyAppFirewallOnErrorsAndDatabaseSensor",
    "patchesInspectRequest", "patchesIsRequestSuspicious", "getCommandInjectionWithPathMatches",
    "fileAccessOnOpen", "getHeaders", "checkHttpRedirect", "getJsAgentScriptTag", "reportRouteTiming",
    "reportSessionMetric", "reportRouteInfo", "loginFraudApply", "logMessage", "logPayload",
    "sendSanitizedEvents", "sanitizeUri", "checkInjection", "startPathDiscovery0", "getVersion",
};

TEST(ExportedSymbols, ExactlyTheCAndJniInterface) {
    FILE *pipe = popen("nm -D --defined-only '" ZANTH_LIBRARY_PATH "'", "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    std::array<char, 4096> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
    // pclose gives the exit status of nm, so a failed run is not mistaken for a library without
    // exports.
    ASSERT_EQ(pclose(pipe), 0) << "nm failed:\n" << out;

    std::set<std::string> exported;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string value, type, name;
        // A defined symbol prints as value, type and name. A version suffix such as "@@V1" is cut;
        // without an "@", find gives npos and the whole name stays.
        if (fields >> value >> type >> name) exported.insert(name.substr(0, name.find('@')));
    }
    std::set<std::string> expected = kCExports;
    for (const auto &method : kJavaMethods) expected.insert("Java_io_zanth_appsensor_LibZanthAgent_" + method);
    // A set silently drops a repeated name, so the counts catch a duplicate. Adding an export
    // means changing its list and its count.
    ASSERT_EQ(kCExports.size(), 26u);
    ASSERT_EQ(kJavaMethods.size(), 26u);
    EXPECT_EQ(exported, expected);
}

}  // namespace
