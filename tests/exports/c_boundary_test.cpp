// The C calling convention of every export, through the exported symbols: the common failure
// answers (no agent, null document, unreadable document) with their exact texts, and the frame's
// result codes (exact fit, too small, null buffer, contained fault).
#include <cstdlib>
#include <atomic>
#include <functional>
#include <thread>

#include "boundary_fixture.h"

namespace zanthagent::testing {
namespace {

// Drives the library's C entry points around one live agent and compares result codes and answer
// bytes exactly. One table holds the failure texts and a valid document for the exports that take
// both an agent and a document. The common-failure test walks that table, and framed_calls reuses
// its valid documents and adds exports that take only an agent or only a document, so that one
// loop can put them all through the same buffer checks. Verdict exports, which write no answer,
// and concurrent calls are tested apart. An armed fault is spent by the next call, so it must be
// armed directly before the call meant to fail.
constexpr std::string_view kNoAgent = "Failed to get agent: agent pointer was null";

// The object is joined by hand so that its bytes are fixed, without spaces; only the message goes
// through the JSON library, which adds the quotes and escapes any quotes or line breaks inside it.
std::string error_doc(std::string_view message) { return R"({"error":)" + nlohmann::json(message).dump() + "}"; }

// One agent-and-document export: how it answers each common failure and one valid document.
struct DocumentExport {
    const char *name;
    // The answer for an error text.
    std::function<std::string(std::string_view)> failure;
    // Expected when the document pointer is null although the agent is live and the length is not
    // zero.
    const char *null_pointer_message;
    const char *unreadable;  // an input the document reader refuses
    // Also the source of the document type's name: the common-failure test cuts this text at "
    // from slice: " and builds the empty-document message from the front part, so a new row must
    // keep that separator.
    const char *unreadable_message;
    // Used by framed_calls too, where it is sent many times to the same agent, so its answer must
    // not change from call to call and must be at least two bytes long.
    const char *valid;
    const char *valid_answer;
};

// Some exports answer with a list under "errors" instead of a single "error" text; the list here
// holds exactly one message.
std::string errors_list(std::string_view m) { return R"({"errors":[)" + nlohmann::json(m).dump() + "]}"; }

const std::vector<DocumentExport> &document_exports() {
    // Static because a row below keeps only the c_str() pointer; a plain local would leave that
    // pointer dangling once the first call returned. It must also stay above the table, which
    // reads it while being built.
    static const std::string hints =
        R"({"enablements":{"patches":false,"appfirewall":false,"cmdi":false,"headers":false,)"
        R"("jsagentinjection":false,"session_hijacking":false,"http_redirect":false,"local_file_access":false,)"
        R"("xml_body_inspection":false,"login_success_enabled":false,"login_failed_enabled":false,)"
        R"("system_send_routes":true,"system_send_lfi_path_discovery":true}})";
    // Rows bring their own lambda where the error sits beside other members, since member order is
    // part of the compared bytes: patches_apply puts "error" first, cmdi_apply puts it after
    // "blocked". Columns count bytes from 1 up to the point the reader had reached. In
    // {"query_params":null} the null is consumed before it is refused, giving column 20, its last
    // letter; in {"headers":{ the map is refused before its brace is consumed, giving column 11,
    // the colon. The status code 4294967296 is one more than a u32 holds.
    static const std::vector<DocumentExport> rows = {
        {"update_policies", errors_list, "Pointer policy_bytes was null", "null",
         "Failed to parse PoliciesDataUntyped from slice: invalid type: null, expected struct PoliciesDataUntyped at "
         "line 1 column 4",
         R"({"last_id":7,"appsensor":{"x":1}})", hints.c_str()},
        {"appfirewall_apply", error_doc, "Pointer req_res_json was null", R"({"headers":{"a":["b"]}})",
         "Failed to parse RequestResponseFfi from slice: invalid type: map, expected a sequence at line 1 column 11",
         "{}", "{}"},
        {"patches_apply",
         [](std::string_view m) { return R"({"error":)" + nlohmann::json(m).dump() + R"(,"apply_response":{"status":"Ok"}})"; },
         "Pointer req_res_bytes was null", R"({"query_params":null})",
         "Failed to parse R from slice: invalid type: null, expected a sequence at line 1 column 20", "{}",
         R"({"apply_response":{"status":"Ok"}})"},
        {"cmdi_apply",
         [](std::string_view m) { return R"({"blocked":false,"error":)" + nlohmann::json(m).dump() + "}"; },
         "Pointer cmd_info_json was null", R"({"method":"GET"})",
         "Failed to parse cmdi::CommandExeInfo from slice: missing field `command` at line 1 column 16",
         R"({"command":"ls -l"})", R"({"blocked":false})"},
        {"file_access_apply",
         [](std::string_view m) { return R"({"error":)" + nlohmann::json(m).dump() + R"(,"blocked":false})"; },
         "Pointer file_access_info_json was null", R"({"file_path":"/a","dir_classification":"Disk","mode":"Read"})",
         "Failed to parse FileAccessRequest from slice: unknown variant `Disk`, expected one of `System`, "
         "`Framework`, `Runtime`, `Temp`, `Zanth`, `Home`, `Unknown` at line 1 column 45",
         R"({"file_path":"/etc/passwd","dir_classification":"System","mode":"Read"})", R"({"blocked":false})"},
        {"get_headers",
         [](std::string_view m) { return R"({"headers":[],"errors":[)" + nlohmann::json(m).dump() + "]}"; },
         "Pointer headers_req_bytes was null", R"({"method":"GET"})",
         "Failed to parse HeadersReq from slice: missing field `path` at line 1 column 16",
         R"({"method":"GET","path":"/"})", R"({"headers":[]})"},
        {"check_http_redirect", error_doc, "Pointer http_redirect_req was null",
         R"({"method":"GET","path":"/","status_code":4294967296})",
         "Failed to parse HttpRedirectReq from slice: invalid value: integer `4294967296`, expected u32 at line 1 "
         "column 51",
         R"({"method":"GET","path":"/","status_code":302})", "{}"},
        {"get_js_agent_script_tag", error_doc, "Pointer jsagent_req_bytes was null", R"(["GET"])",
         "Failed to parse JsAgentReq from slice: invalid length 1, expected struct JsAgentReq with 2 elements at "
         "line 1 column 7",
         R"(["GET","/index.html"])", "{}"},
        {"report_metrics", error_doc, "Pointer metrics_req_bytes as *const u8 was null", R"({"route_id":"r"})",
         "Failed to parse MetricsRequest from slice: missing field `elapsed_time` at line 1 column 16",
         R"({"elapsed_time":5})", "{}"},
        {"login_fraud_apply",
         [](std::string_view m) { return R"({"events_created":0,"error":)" + nlohmann::json(m).dump() + "}"; },
         "Pointer login_info_json was null", "{}",
         "Failed to parse LoginInfo from slice: missing field `event_name` at line 1 column 2",
         R"({"event_name":"Success"})", R"({"events_created":0})"},
        {"log_message", error_doc, "Pointer log_message was null", R"({"level":"OFF","message":"m"})",
         "Failed to parse LogMessage from slice: unknown variant `OFF`, expected one of `ERROR`, `WARN`, `INFO`, "
         "`DEBUG`, `TRACE` at line 1 column 14",
         R"({"level":"warn","message":"m"})", "{}"},
        {"log_payload", error_doc, "Pointer log_message was null", R"({"level":3,"message":"m"})",
         "Failed to parse LogMessage from slice: expected value at line 1 column 10",
         R"({"level":"TRACE","thread":"t","message":"m"})", "{}"},
        {"send_sanitized_events", error_doc, "Pointer event_bytes was null", "[]",
         "Failed to parse SendSanitizedEventsReq from slice: invalid length 0, expected struct "
         "SendSanitizedEventsReq with 1 element at line 1 column 2",
         R"({"events":[{"event_type":"x"},1]})", "{}"},
    };
    return rows;
}

// Each failing call has one thing wrong: the agent failures come with a valid document and the
// document failures with a live agent, so the expected text can have only one cause. The valid
// call comes last and shows that the refused ones left the agent usable.
TEST_F(BoundaryTest, EveryDocumentExportAnswersTheCommonFailuresExactly) {
    // A zeroed cell of pointer size is a handle that is not null itself but holds a null pointer.
    // The exports must look inside it and answer exactly as they do for a null handle.
    void *empty_cell = std::calloc(1, sizeof(void *));
    for (const auto &row : document_exports()) {
        SCOPED_TRACE(row.name);
        auto fn = Library::fn<AgentDocFn>(row.name);
        auto with = [&](void *agent, const uint8_t *doc, std::size_t len) {
            return call([&](uint8_t *b, uint64_t c) { return fn(agent, doc, len, b, c); });
        };
        const std::string_view valid = row.valid;
        EXPECT_EQ(with(nullptr, bytes(valid), valid.size()), answered(row.failure(kNoAgent)));
        EXPECT_EQ(with(empty_cell, bytes(valid), valid.size()), answered(row.failure(kNoAgent)));
        // The length of 10 claims bytes that do not exist, so the pointer has to be tested before
        // the length is used.
        EXPECT_EQ(with(agent_, nullptr, 10), answered(row.failure(row.null_pointer_message)));
        const std::string_view unreadable = row.unreadable;
        EXPECT_EQ(with(agent_, bytes(unreadable), unreadable.size()), answered(row.failure(row.unreadable_message)));
        // An empty document behind a valid pointer does not read; nothing past the length is read.
        std::string doc_name = row.unreadable_message;
        // For example, "Failed to parse LoginInfo from slice: missing field ..." becomes "Failed
        // to parse LoginInfo".
        doc_name = doc_name.substr(0, doc_name.find(" from slice: "));
        // Column 0 because no byte was consumed before the input ended.
        EXPECT_EQ(with(agent_, bytes(valid), 0),
                  answered(row.failure(doc_name + " from slice: EOF while parsing a value at line 1 column 0")));
        EXPECT_EQ(with(agent_, bytes(valid), valid.size()), answered(row.valid_answer));
    }
    std::free(empty_cell);
}

TEST_F(BoundaryTest, AgentOnlyExportsAnswerTheMissingAgent) {
    void *empty_cell = std::calloc(1, sizeof(void *));
    // The policy exports word the missing agent differently from kNoAgent: the inner message
    // stands in quotes of its own, which appear escaped in the JSON text.
    const std::string poll_error = R"({"errors":["Failed to get agent \"agent pointer was null\""]})";
    const struct {
        const char *name;
        std::string no_agent;
        const char *live;
    } rows[] = {
        {"flush_events", error_doc(kNoAgent), "{}"},
        {"poll_new_policies", poll_error, "{}"},
        // The agent keeps no policy updates: answered at once instead of waiting for ever.
        {"request_policies", poll_error, "{}"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto fn = Library::fn<AgentFn>(row.name);
        EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return fn(nullptr, b, c); }), answered(row.no_agent));
        EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return fn(empty_cell, b, c); }), answered(row.no_agent));
        EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return fn(agent_, b, c); }), answered(row.live));
    }
    std::free(empty_cell);
}

// These exports take no answer buffer, so the return value is all a host gets, and the same number
// means different things: for the quick check 0 is the normal verdict and -1 a failure, while for
// the routes 1 is success and 0 a failure.
TEST_F(BoundaryTest, VerdictExportsAnswerCodesOnly) {
    auto quick = Library::fn<VerdictFn>("suspicious_quick_check_apply");
    auto routes = Library::fn<VerdictFn>("route_info_apply");
    const std::string_view ok_quick = R"({"client_ip_override":"10.0.0.1","method":"GET","path":"/"})";
    // The parameter has no "type" and the URI ends in a slash and a space; both are accepted.
    const std::string_view ok_routes = R"([{"method":"GET","uri":"/users/{id}/ ","path_params":[{"name":"id"}],)"
                                       R"("request_params":[]}])";
    // Differs from the accepted form in that "type" is present but null: leaving the member out is
    // allowed, giving null is not.
    const std::string_view bad_route = R"([{"method":"GET","uri":"/","path_params":[{"name":"id","type":null}],)"
                                       R"("request_params":[]}])";
    EXPECT_EQ(quick(nullptr, bytes(ok_quick), ok_quick.size()), -1);
    EXPECT_EQ(quick(agent_, nullptr, 0), -1);
    EXPECT_EQ(quick(agent_, bytes(ok_quick), 0), -1);
    EXPECT_EQ(quick(agent_, bytes("[1]"), 3), -1);
    EXPECT_EQ(quick(agent_, bytes(ok_quick), ok_quick.size()), 0);

    EXPECT_EQ(routes(nullptr, bytes(ok_routes), ok_routes.size()), 0);
    EXPECT_EQ(routes(agent_, nullptr, 0), 0);
    EXPECT_EQ(routes(agent_, bytes("{}"), 2), 0);
    EXPECT_EQ(routes(agent_, bytes(bad_route), bad_route.size()), 0);
    EXPECT_EQ(routes(agent_, bytes("[]"), 2), 1);
    EXPECT_EQ(routes(agent_, bytes(ok_routes), ok_routes.size()), 1);

    // The fault turns into each export's own failure code, -1 here and 0 for the routes below. The
    // repeated call after each shows that only one call was hit.
    fail_next_call();
    EXPECT_EQ(quick(agent_, bytes(ok_quick), ok_quick.size()), -1);
    EXPECT_EQ(quick(agent_, bytes(ok_quick), ok_quick.size()), 0);
    fail_next_call();
    EXPECT_EQ(routes(agent_, bytes("[]"), 2), 0);
    EXPECT_EQ(routes(agent_, bytes("[]"), 2), 1);
}

// Every export in the frame, called with a live agent and a valid document.
std::vector<std::pair<std::string, std::function<int32_t(uint8_t *, uint64_t)>>> framed_calls(void *agent) {
    std::vector<std::pair<std::string, std::function<int32_t(uint8_t *, uint64_t)>>> calls;
    for (const auto &row : document_exports()) {
        auto fn = Library::fn<AgentDocFn>(row.name);
        // The view points into a string literal, so the copy captured by the lambda stays valid
        // after this loop and this function have ended.
        std::string_view doc = row.valid;
        calls.emplace_back(row.name, [=](uint8_t *b, uint64_t c) { return fn(agent, bytes(doc), doc.size(), b, c); });
    }
    for (const char *name : {"flush_events", "poll_new_policies", "request_policies"}) {
        auto fn = Library::fn<AgentFn>(name);
        calls.emplace_back(name, [=](uint8_t *b, uint64_t c) { return fn(agent, b, c); });
    }
    // These take no agent. The create_agent document disables the agent on purpose: its answer
    // then carries a null handle, so repeated calls give equal text and leave no agent to free.
    static const std::string_view kDocs[][2] = {
        {"test_agent", R"({"agent_type":"Node","agent_version":"2"})"},
        {"test_event_sender", R"(["u","h","JVMAgent","1","app","key","https://127.0.0.1:1",[]])"},
        {"test_policies", R"({"app_id":"app","api_key":"key","zanth_api_url":"https://127.0.0.1:1"})"},
        {"create_agent", R"({"agent_type":"Ruby","agent_version":"3","overrides":{"enabled":false}})"},
    };
    for (const auto &[name, doc] : kDocs) {
        // dlsym needs a terminated string, which a string_view does not promise, hence the
        // temporary std::string; it lives until the lookup has returned.
        auto fn = Library::fn<DocFn>(std::string(name).c_str());
        calls.emplace_back(std::string(name), [=](uint8_t *b, uint64_t c) { return fn(bytes(doc), doc.size(), b, c); });
    }
    return calls;
}

TEST_F(BoundaryTest, FrameResultCodesForEveryFramedExport) {
    auto calls = framed_calls(agent_);
    // 13 table rows, 3 agent-only exports and 4 document-only ones. An export added to either list
    // must raise this number.
    ASSERT_EQ(calls.size(), 20u);
    for (const auto &[name, fn] : calls) {
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStdout();  // test_agent reports on standard output
        const Answer full = call(fn);
        // The reference answer that the later calls are compared with. With at least two bytes,
        // the negated length can never be -1, the code for a contained fault.
        ASSERT_GE(full.result, 2) << full.text;
        const auto n = static_cast<uint64_t>(full.result);
        EXPECT_EQ(call_with(fn, n, n), full) << "exact fit";
        // The buffer really has n bytes while the export is told n - 1, so a partial or overlong
        // write would show up as a changed marker byte. The result is the needed length, negated.
        EXPECT_EQ(call_with(fn, n - 1, n), (Answer{-full.result, ""})) << "one byte short";
        // The pointer is still valid here, because call_with adds 16 marked bytes to any room;
        // this is a missing capacity, not a missing buffer.
        EXPECT_EQ(call_with(fn, 0, 0), (Answer{-full.result, ""})) << "no room";
        EXPECT_EQ(fn(nullptr, n), -2) << "null buffer";
        EXPECT_EQ(fn(nullptr, 0), -2) << "null buffer, no room";
        fail_next_call();
        EXPECT_EQ(call(fn), (Answer{-1, ""})) << "contained fault";
        // The null-buffer call uses up the armed fault even though it answers -2; otherwise the
        // next call could not return the full answer.
        fail_next_call();
        EXPECT_EQ(fn(nullptr, n), -2) << "null buffer wins over a fault";
        EXPECT_EQ(call(fn), full) << "usable after a fault";
        ::testing::internal::GetCapturedStdout();
    }
}

// Eight threads make 200 rounds of two calls each, 3200 calls in all, on the same agent without
// any locking on the host's side.
TEST_F(BoundaryTest, ConcurrentCallsOnOneAgent) {
    auto appfirewall = Library::fn<AgentDocFn>("appfirewall_apply");
    auto patches = Library::fn<AgentDocFn>("patches_apply");
    const std::string_view request =
        R"({"method":"POST","path":"/login","headers":[{"name":"Host","value":"a"}],"request_body":"x=1"})";
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // 64 bytes are enough for both expected answers, the longer of which has 34.
                Answer a = call_with([&](uint8_t *b, uint64_t c) { return appfirewall(agent_, bytes(request), request.size(), b, c); }, 64, 64);
                Answer p = call_with([&](uint8_t *b, uint64_t c) { return patches(agent_, bytes(request), request.size(), b, c); }, 64, 64);
                // Counts rounds, not single answers: a round with both answers wrong adds one.
                if (!(a == answered("{}")) || !(p == answered(R"({"apply_response":{"status":"Ok"}})"))) ++wrong;
            }
        });
    }
    // The threads hold references to this function's locals, so they must all be joined before it
    // returns, and before the count is final.
    for (auto &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zanthagent::testing
