// The exports with behaviour of their own, through the exported symbols of the test build: agent
// creation and release, flush, logging, the self-tests, URI sanitising and the injection test.
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "boundary_fixture.h"

namespace zanthagent::testing {
namespace {

// "null,null,...": n elements of an array.
std::string nulls(int n) {
    std::string s;
    // The comma goes before every element but the first, so nulls(3) gives "null,null,null", 5n -
    // 1 characters for n elements, and nulls(0) an empty string.
    for (int i = 0; i < n; ++i) s += i ? ",null" : "null";
    return s;
}

// Returns the raw answer. If it carries a handle, the agent belongs to the caller, who must pass
// it to free_agent; the fixture frees only its own.
Answer create_answer(std::string_view request) {
    auto create_agent = Library::fn<DocFn>("create_agent");
    return call([&](uint8_t *b, uint64_t c) { return create_agent(bytes(request), request.size(), b, c); });
}

// Covers answers without a live agent: unreadable requests, a refused or missing configuration, a
// disabled agent and a null request. Whole texts are compared for the table rows, so wording,
// position and member order all count.
TEST_F(BoundaryTest, CreateAgentAnswersEveryCase) {
    const std::string deser = "Failed to deserialize the create agent request: ";
    // A request that cannot be read still answers "agent_enabled":true, with a null handle and the
    // error text. A refused configuration answers false instead, which is why those rows spell out
    // their answer.
    auto failed = [](const std::string &error) {
        return R"({"agent_enabled":true,"agent_ptr":null,"config":null,"error":)" + nlohmann::json(error).dump() + "}";
    };
    // Positions can be recomputed by counting bytes. The text up to and including the bracket of
    // "overrides":[ is 53 bytes long; 40 nulls with their commas take 199 more, the next comma is
    // byte 253, and the 41st null starts at 254, where the trailing characters are reported. An
    // empty list fails at its closing bracket, 54. A repeated key is reported at its closing
    // quote: the second "enabled" fills bytes 70 to 78.
    const struct {
        std::string request;
        std::string answer;
    } rows[] = {
        {R"({"agent_type":"jvm","agent_version":"1"})",
         failed(deser + "unknown variant `jvm`, expected one of `Apache`, `Dotnet`, `DotnetCore`, `Iis`, `Jvm`, "
                        "`Nginx`, `Node`, `Python`, `Ruby` at line 1 column 19")},
        {R"({"default_log_dir":"/tmp"})", failed(deser + "missing field `agent_type` at line 1 column 26")},
        {R"({"agent_type":"Jvm"})", failed(deser + "missing field `agent_version` at line 1 column 20")},
        {R"({"agent_type":"Jvm","agent_version":"1","agent_type":"Jvm"})",
         failed(deser + "duplicate field `agent_type` at line 1 column 52")},
        // The overrides are read from the request's own bytes as a configuration layer: the first
        // fault in document order, at its line and column in the whole request.
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":[]})",
         failed(deser + "invalid length 0, expected struct ConfigApiV2Overrides with 40 elements at line 1 column 54")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":[)" + nulls(41) + "]}",
         failed(deser + "trailing characters at line 1 column 254")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"enabled":false,"enabled":true}})",
         failed(deser + "duplicate field `enabled` at line 1 column 78")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"proxy_port":80,"proxy_port":8080}})",
         failed(deser + "duplicate field `proxy_port` at line 1 column 81")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"applications":[{"app_id":"a","app_id":"b"}]}})",
         failed(deser + "duplicate field `app_id` at line 1 column 91")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"applications":[{"session_identifiers":[)"
         R"({"type":"cookie","name":"a","name":"b"}]}]}})",
         failed(deser + "duplicate field `name` at line 1 column 127")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"applications":[[null]]}})",
         failed(deser + "invalid length 1, expected struct ConfigApplicationApiV2Overrides with 12 elements at line 1 "
                        "column 75")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"applications":[[)" + nulls(13) + "]]}}",
         failed(deser + "trailing characters at line 1 column 131")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"applications":[{"session_identifiers":[)"
         R"(["cookie","s","x"]]}]}})",
         failed(deser + "trailing characters at line 1 column 108")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"proxy_port":-1,"api_url":5}})",
         failed(deser + "invalid value: integer `-1`, expected u16 at line 1 column 68")},
        {"{\"agent_type\":\"Jvm\",\n \"agent_version\":\"1\",\n \"overrides\":{\"api_url\":\"a\",\n  "
         "\"proxy_port\":65536}}",
         failed(deser + "invalid value: integer `65536`, expected u16 at line 4 column 20")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"log_level":5}})",
         failed(deser + "expected value at line 1 column 66")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"log_level":["INFO"]}})",
         failed(deser + "expected value at line 1 column 66")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"log_level":{"INFO":null,"DEBUG":null}}})",
         failed(deser + "expected value at line 1 column 77")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"log_destination":true}})",
         failed(deser + "expected value at line 1 column 72")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"applications":[{"session_identifiers":[)"
         R"({"type":5,"name":"s"}]}]}})",
         failed(deser + "expected value at line 1 column 102")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":nul})", failed(deser + "expected ident at line 1 column 56")},
        // A repeated key is refused before its colon is looked at, at the same column.
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"enabled":false,"enabled" true}})",
         failed(deser + "duplicate field `enabled` at line 1 column 78")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"log_destination":{"File":null,"StdOut":null}}})",
         failed(deser + "expected value at line 1 column 83")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"applications":[{"session_identifiers":[)"
         R"({"type":true,"name":"s"}]}]}})",
         failed(deser + "expected value at line 1 column 102")},
        // Bytes that are not UTF-8 are no fault under a key that is skipped, only in a value that is read.
        {"{\"agent_type\":\"Jvm\",\"agent_version\":\"1\",\"overrides\":{\"zz\":\"\xff\xfe\",\"proxy_port\":-1}}",
         failed(deser + "invalid value: integer `-1`, expected u16 at line 1 column 78")},
        {"{\"agent_type\":\"Jvm\",\"agent_version\":\"1\",\"overrides\":{\"api_url\":\"\xff\"}}",
         failed(deser + "invalid unicode code point at line 1 column 65")},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"outcome":"config_error"}})",
         R"({"agent_enabled":false,"agent_ptr":null,"config":null,"error":"Failed to build a valid agent )"
         R"(configuration: configuration refused\n\tWarning: first warning"})"},
        {R"({"agent_type":"Jvm","agent_version":"1","overrides":{"outcome":"no_config"}})",
         R"({"agent_enabled":false,"agent_ptr":null,"config":null,"error":null})"},
    };
    // Every row expects a null handle, so nothing has to be freed after these calls.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(create_answer(row.request), answered(row.answer));
    }
    // A disabled configuration is answered whole, its members in ascending key order.
    const Answer disabled = create_answer(
        R"({"agent_type":"Iis","agent_version":"9","default_log_dir":null,"x":[1],"overrides":{"enabled":false}})");
    // rfind with start position 0 can match only at the front, so this is a prefix test. The
    // request also shows that a null log directory and the unknown key "x" are accepted.
    EXPECT_EQ(disabled.text.rfind(R"({"agent_enabled":false,"agent_ptr":null,"config":{"agent_type":"Iis",)"
                                  R"("agent_uuid":"00000000-0000-4000-8000-000000000001","agent_version":"9",)",
                                  0),
              0u)
        << disabled.text;
    // Only this stretch is compared because the configuration has further members around it; their
    // order within the stretch still counts.
    EXPECT_NE(disabled.text.find(R"("enabled":false,"endpoint_config":{"api_url":"https://127.0.0.1:1/api",)"
                                 R"("input_url":"https://127.0.0.1:1/input","js_agent_api_url":"","js_agent_url":""})"),
              std::string::npos)
        << disabled.text;
    // The compared tail is 15 characters long. It closes the configuration object and then gives
    // the null error, so "error" is the last member.
    EXPECT_EQ(disabled.text.substr(disabled.text.size() - 15), R"(},"error":null})");
    auto create_agent = Library::fn<DocFn>("create_agent");
    // A null request is still answered with a document in the buffer, unlike a null answer buffer,
    // which gives only a code.
    EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return create_agent(nullptr, 0, b, c); }),
              answered(failed("create agent request was null")));
}

// Follows one agent from its creation answer to its release, with the handle taken out of the JSON
// as a host would do it.
TEST_F(BoundaryTest, CreatedAgentAnswersItsConfigurationAndHandle) {
    Answer a = create_answer(R"({"agent_type":"Python","agent_version":"4"})");
    // An assertion rather than an expectation, because the text is parsed below and parsing an
    // empty answer would throw.
    ASSERT_GT(a.result, 0);
    const std::string prefix = R"({"agent_enabled":true,"agent_ptr":)";
    ASSERT_EQ(a.text.substr(0, prefix.size()), prefix) << a.text;
    auto rsp = nlohmann::json::parse(a.text);
    ASSERT_TRUE(rsp["agent_ptr"].is_number_integer());
    EXPECT_GT(rsp["agent_ptr"].get<int64_t>(), 0);
    // The leading comma ties "config" to the end of the handle's digits, which differ from run to
    // run and so cannot be part of a fixed text.
    EXPECT_NE(a.text.find(R"(,"config":{"agent_type":"Python","agent_uuid":)"), std::string::npos) << a.text;
    EXPECT_EQ(a.text.substr(a.text.size() - 15), R"(},"error":null})");
    // Taking the log also empties it, so the check after free_agent sees only lines written since
    // this point.
    EXPECT_NE(take_log().find("INFO zanthagent::exports::internal|Agent is enabled, initializing...\n"),
              std::string::npos);
    // The handle travels as a JSON integer and goes through intptr_t, the integer type of pointer
    // size, on its way back to a pointer.
    void *agent = reinterpret_cast<void *>(static_cast<intptr_t>(rsp["agent_ptr"].get<int64_t>()));
    EXPECT_EQ(Library::fn<FreeFn>("free_agent")(agent), 0);
    // The fixture's agent is still alive here, so the shutdown line comes from the agent just
    // freed.
    EXPECT_NE(take_log().find("INFO zanthagent::agent|Shutting down...\n"), std::string::npos);
}

// When the answer cannot be delivered the host never learns the handle and could not free the
// agent, so create_agent has to release it itself. Both ways of failing are tried: no buffer and
// too little room.
TEST_F(BoundaryTest, UndeliveredCreateAnswerReleasesTheAgent) {
    auto create_agent = Library::fn<DocFn>("create_agent");
    const std::string_view request = kCreate;
    // The capacity is generous, so the null pointer alone causes the -2.
    const int32_t short_result = create_agent(bytes(request), request.size(), nullptr, 1 << 16);
    EXPECT_EQ(short_result, -2);
    std::vector<uint8_t> small(8, kMarker);
    // The result is the negated length of the whole answer, which is longer than the 8 bytes
    // offered, hence a value below -8.
    EXPECT_LT(create_agent(bytes(request), request.size(), small.data(), small.size()), -8);
    // Both agents were made and stopped again; the leak check of the sanitizer build sees the rest.
    const std::string log = take_log();
    std::size_t stops = 0;
    // The search resumes one character after each hit; starting at the hit itself would find it
    // again for ever. The fixture's agent adds nothing to the count, as it is stopped only in
    // TearDown.
    for (std::size_t at = log.find("Shutting down..."); at != std::string::npos; at = log.find("Shutting down...", at + 1))
        ++stops;
    EXPECT_EQ(stops, 2u) << log;
}

TEST_F(BoundaryTest, FreeAgentCodesAndFlushOnce) {
    auto free_agent = Library::fn<FreeFn>("free_agent");
    // A null handle has a code of its own, 1; a handle that points to an empty cell counts as
    // freed and gives 0.
    EXPECT_EQ(free_agent(nullptr), 1);
    // A cell that holds no agent (here one the host made) is left as it is: the host frees its own.
    void *empty_cell = std::calloc(1, sizeof(void *));
    EXPECT_EQ(free_agent(empty_cell), 0);
    std::free(empty_cell);

    // The second flush of the same agent must answer like the first, and the agent must stay
    // releasable, because TearDown still frees it and expects 0.
    auto flush = Library::fn<AgentFn>("flush_events");
    EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return flush(agent_, b, c); }), answered("{}"));
    EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return flush(agent_, b, c); }), answered("{}"));
}

TEST_F(BoundaryTest, LogLinesGoThroughTheAgentsLogger) {
    // A second agent is needed because the level belongs to the agent's configuration, and the
    // fixture's agent is made without overrides.
    void *warn_agent =
        create(R"({"agent_type":"Jvm","agent_version":"1","overrides":{"log_level":"WARN"}})");
    ASSERT_NE(warn_agent, nullptr);
    // Drops the lines written while the agents were created; the log is compared as a whole
    // further down.
    take_log();
    auto log_message = Library::fn<AgentDocFn>("log_message");
    auto log_payload = Library::fn<AgentDocFn>("log_payload");
    auto send = [&](AgentDocFn fn, std::string_view doc) {
        return call([&](uint8_t *b, uint64_t c) { return fn(warn_agent, bytes(doc), doc.size(), b, c); });
    };
    // Levels are accepted in several spellings: lower case, mixed case, and as an object with a
    // single key and a null value. The "Debug" line lies below WARN and is dropped, yet its call
    // still answers "{}", so a host cannot tell from the answer whether a line was written.
    EXPECT_EQ(send(log_message, R"({"level":"warn","message":"disk low"})"), answered("{}"));
    EXPECT_EQ(send(log_message, R"({"level":{"Error":null},"thread":"worker-3","message":"boom"})"), answered("{}"));
    EXPECT_EQ(send(log_message, R"({"level":"Debug","thread":"t","message":"filtered"})"), answered("{}"));
    EXPECT_EQ(send(log_payload, R"(["TRACE","t","payload body"])"), answered("{}"));
    // Shows the line format: level, space, thread, bar, message. Without a thread nothing stands
    // between space and bar. The payload is written although it was sent as TRACE to a WARN agent,
    // and under a fixed name in place of the thread "t" it was sent with.
    EXPECT_EQ(take_log(), "WARN |disk low\nERROR worker-3|boom\nPAYLOAD zanthagent::exports::internal|payload body\n");
    EXPECT_EQ(Library::fn<FreeFn>("free_agent")(warn_agent), 0);
}

TEST_F(BoundaryTest, PolicyExportsAnswerTheAgentsHints) {
    // This agent has push_enablements switched on; it is made and freed here, next to the
    // fixture's own.
    void *polling = create(R"({"agent_type":"Jvm","agent_version":"1","overrides":{"push_enablements":true}})");
    ASSERT_NE(polling, nullptr);
    auto update = Library::fn<AgentDocFn>("update_policies");
    auto poll = Library::fn<AgentFn>("poll_new_policies");
    // The object ends at byte 13 and a space follows, so the stray x is byte 15, the reported
    // column. Blanks after the document are passed over, other bytes are refused.
    const std::string_view trailing = R"({"last_id":1} x)";
    EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return update(polling, bytes(trailing), trailing.size(), b, c); }),
              answered(R"({"errors":["Failed to parse PoliciesDataUntyped from slice: trailing characters at line 1 )"
                       R"(column 15"]})"));
    EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return poll(polling, b, c); }), answered("{}"));
    EXPECT_EQ(Library::fn<FreeFn>("free_agent")(polling), 0);
}

// Checks test_agent on both of its channels, the answer buffer and standard output, from a null
// request through a refused and a disabled configuration to a full run whose services cannot be
// reached.
TEST_F(BoundaryTest, SelfTestsReportThroughTheirAnswers) {
    auto test_agent = Library::fn<DocFn>("test_agent");
    auto run = [&](const uint8_t *doc, std::size_t len, std::string *printed) {
        ::testing::internal::CaptureStdout();
        // The answer must be complete before the capture is read back, since the printing happens
        // during this call.
        Answer a = call([&](uint8_t *b, uint64_t c) { return test_agent(doc, len, b, c); });
        *printed = ::testing::internal::GetCapturedStdout();
        return a;
    };
    const std::string intro = "libzanthagent Version 5.0.2\n\nTesting...\n\n";
    std::string printed;
    // A null request is turned away before anything is printed, an unreadable one only after the
    // introduction. Both give -2, so the printed text is what tells them apart.
    EXPECT_EQ(run(nullptr, 0, &printed).result, -2);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(run(bytes("nope"), 4, &printed).result, -2);
    EXPECT_EQ(printed, intro);
    // Overrides that repeat a key make the request unreadable, as they do for create_agent.
    const std::string_view repeated =
        R"({"agent_type":"Jvm","agent_version":"1","overrides":{"enabled":false,"enabled":true}})";
    EXPECT_EQ(run(bytes(repeated), repeated.size(), &printed).result, -2);
    EXPECT_EQ(printed, intro);

    const std::string_view refused = R"({"agent_type":"Jvm","agent_version":"1","overrides":{"outcome":"config_error"}})";
    // The answer is plain text, not JSON. The printed form carries the same message with "[ERROR]
    // " in front and a full stop and line break behind, so the two are compared separately.
    EXPECT_EQ(run(bytes(refused), refused.size(), &printed),
              answered("Failed to build a valid agent configuration: configuration refused\n\tWarning: first warning"));
    EXPECT_EQ(printed, intro + "[ERROR] Failed to build a valid agent configuration: configuration refused\n\t"
                               "Warning: first warning.\n");

    const std::string_view disabled = R"({"agent_type":"Jvm","agent_version":"1","overrides":{"enabled":false}})";
    EXPECT_EQ(run(bytes(disabled), disabled.size(), &printed), answered("Failed. Agent disabled in config"));
    EXPECT_EQ(printed, intro + "[ERROR] Failed. Agent disabled in config.\n");

    // Clears earlier lines so that the log checks at the end of this test concern the full run
    // only.
    take_log();
    // Nothing listens at the configured services (port 1 of the loopback address).
    const std::string_view full = R"({"agent_type":"Jvm","agent_version":"1"})";
    const Answer failed = run(bytes(full), full.size(), &printed);
    // Both service checks fail with this text in front. What follows describes the connection
    // failure and is left uncompared.
    const std::string problem = "There was a problem with the request: ";
    const std::string policies_prefix = "[ERROR] Failed to retrieve policies from Zanth: " + problem;
    EXPECT_EQ(failed.text.rfind(policies_prefix, 0), 0u) << failed.text;
    EXPECT_NE(failed.text.find("Cannot send event: " + problem), std::string::npos) << failed.text;
    // One prefix across all the steps also fixes their order: logging configuration, agent
    // configuration, agent creation, then the policy request.
    EXPECT_EQ(printed.rfind(intro + "[SUCCESS] Created a valid logging configuration.\n"
                                    "[SUCCESS] Created a valid agent configuration for application app-1\n"
                                    "[SUCCESS] Successfully created the agent.\n" +
                                policies_prefix,
                            0),
              0u)
        << printed;
    // The full stop and line break before "[ERROR]" show that the event failure starts a line of
    // its own. It also shows that the event check runs although the policy check has failed.
    EXPECT_NE(printed.find(".\n[ERROR] Cannot send event: " + problem), std::string::npos) << printed;
    const std::string log = take_log();
    EXPECT_NE(log.find("INFO zanthagent::exports::internal|Logging results of the agent test utility\n"), std::string::npos);
    EXPECT_NE(log.find("INFO zanthagent::exports::internal|Finishing agent test utility\n"), std::string::npos);
    // The fixture's agent is still running, so this line shows that the self-test stopped the
    // agent it had made.
    EXPECT_NE(log.find("INFO zanthagent::agent|Shutting down...\n"), std::string::npos);
}

// The threads named for the agents' background loops ("zanth-event-loop", cut to 15 characters).
std::size_t event_loop_threads() {
    std::size_t n = 0;
    // Linux lists one directory here for each thread of the process, and its comm file holds the
    // thread's name.
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        // getline drops the line break at the end of the name. If a thread ends between the
        // listing and this read, the name stays empty and is not counted.
        std::getline(std::ifstream(task.path() / "comm"), name);
        // The comparison yields 0 or 1, which is added to the count; the literal is the
        // 15-character form of the name.
        n += name == "zanth-event-loo";
    }
    return n;
}

// A fault in the middle of the self-test must not leave its agent behind. The host gets only the
// fault code, so the clean-up is observed from outside, through the log and the number of threads.
TEST_F(BoundaryTest, SelfTestAgentIsStoppedAndJoinedWhenAnInnerCheckFaults) {
    auto test_agent = Library::fn<DocFn>("test_agent");
    auto fail_call_after = Library::fn<void (*)(uint32_t)>("zanth_testing_fail_call_after");
    const std::string_view request = R"({"agent_type":"Jvm","agent_version":"1"})";
    // The fixture's agent is already alive at this point, so the test compares with this starting
    // count and does not expect zero.
    const std::size_t threads_before = event_loop_threads();
    // 1: the policies check faults; 2: the event check.
    for (uint32_t skip : {1u, 2u}) {
        SCOPED_TRACE(skip);
        // Without this, the shutdown line of the first round could satisfy the check in the
        // second.
        take_log();
        // Armed just before the self-test; the larger value lets the fault strike at the later
        // check.
        fail_call_after(skip);
        ::testing::internal::CaptureStdout();
        const Answer answer = call([&](uint8_t *b, uint64_t c) { return test_agent(bytes(request), request.size(), b, c); });
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer.result, -1);
        EXPECT_NE(take_log().find("INFO zanthagent::agent|Shutting down...\n"), std::string::npos);
        // Read directly after the call, with no waiting, so the loop's thread must already have
        // ended when test_agent returns. An agent merely told to stop could still be counted here.
        EXPECT_EQ(event_loop_threads(), threads_before);
    }
}

TEST_F(BoundaryTest, ServiceSelfTestsReadTheirDocuments) {
    auto events = Library::fn<DocFn>("test_event_sender");
    auto policies = Library::fn<DocFn>("test_policies");
    // A null doc is passed on as a null pointer with length 0, which tests the missing document
    // rather than an empty one.
    auto run = [](DocFn fn, const char *doc) {
        return call([&](uint8_t *b, uint64_t c) { return fn(doc ? bytes(doc) : nullptr, doc ? std::strlen(doc) : 0, b, c); });
    };
    EXPECT_EQ(run(events, nullptr), answered(R"({"error":"event bytes is null"})"));
    // Every field but "events" is present. The missing one is noticed only at the closing brace,
    // byte 131.
    EXPECT_EQ(run(events, R"({"uuid":"u","hostname":"h","agent_type":"t","agent_version":"v","app_id":"a",)"
                          R"("api_key":"k","zanth_input_url":"https://127.0.0.1:1"})"),
              answered(R"({"error":"error deserializing events: missing field `events` at line 1 column 131"})"));
    EXPECT_EQ(run(policies, nullptr), answered(R"({"error":"test policies req is null"})"));
    EXPECT_EQ(run(policies, R"(["a","k"])"),
              answered(R"({"error":"error deserializing test policies req: invalid length 2, expected struct )"
                       R"(TestPoliciesReq with 3 elements at line 1 column 9"})"));
    // The first 48 characters run to the end of "request: "; the connection failure's own text
    // after that is not compared. The array form of the document is accepted, its three elements
    // standing for the fields in order.
    EXPECT_EQ(run(policies, R"(["a","k","https://127.0.0.1:1"])").text.substr(0, 48),
              R"({"error":"There was a problem with the request: )");
}

// Needs no agent, so it runs without the fixture. Each row gives a text, a capacity and the full
// answer.
TEST(StandaloneExports, SanitizeUri) {
    auto sanitize = Library::fn<DocFn>("sanitize_uri");
    // Query values are blanked and names kept, so "x=1&y=2" becomes "x=&y=". Among several parts,
    // one without "=" gains it, and an empty part becomes a bare "="; a query that is only one
    // name is dropped after the question mark. In "x=1?y=2" everything after the first "=" is the
    // value, second question mark included. A "#" does not end the scan. Room is judged by the
    // answer: "/p?x=&y=" has 8 bytes, so 8 suffices and 7 gives -8. Text that is not UTF-8 gives
    // -1, including a sequence cut off at its end.
    const struct {
        const char *uri;
        std::size_t len;  // 0: strlen
        uint64_t capacity;
        Answer answer;
    } rows[] = {
        {"/a/b", 0, 64, answered("/a/b")},
        {"/a/b#x", 0, 64, answered("/a/b#x")},
        {"/a?x=1&y=2", 0, 64, answered("/a?x=&y=")},
        {"/a?x=1&y", 0, 64, answered("/a?x=&y=")},
        {"/a?x=1&", 0, 64, answered("/a?x=&=")},
        {"/a?&x=1", 0, 64, answered("/a?=&x=")},
        {"/a?token", 0, 64, answered("/a?")},
        {"/a?", 0, 64, answered("/a?")},
        {"/a?x=1?y=2", 0, 64, answered("/a?x=")},
        {"/a#frag?x=1", 0, 64, answered("/a#frag?x=")},
        {"/\xc3\xa9?n=\xe2\x82\xac", 0, 64, answered("/\xc3\xa9?n=")},
        {"", 0, 64, answered("")},
        {"/p?x=1&y=2", 0, 8, answered("/p?x=&y=")},
        {"/p?x=1&y=2", 0, 7, {-8, ""}},
        {"/p?x", 0, 0, {-3, ""}},
        {"\xff", 1, 64, {-1, ""}},
        {"/a\xc3", 3, 64, {-1, ""}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.uri);
        const std::size_t len = row.len ? row.len : std::strlen(row.uri);
        // The buffer has 64 bytes whatever capacity is announced, so a write past the capacity
        // would land in marked bytes and be reported.
        EXPECT_EQ(call_with([&](uint8_t *b, uint64_t c) { return sanitize(bytes(row.uri), len, b, c); },
                            row.capacity, 64),
                  row.answer);
    }
    std::array<uint8_t, 8> buf{};
    EXPECT_EQ(sanitize(bytes("/a?x=1"), 6, nullptr, 64), -2) << "null answer buffer";
    // Null text gives -2 even with length 0, while an empty text behind a valid pointer, as in the
    // table, is answered with 0.
    EXPECT_EQ(sanitize(nullptr, 0, buf.data(), buf.size()), -2) << "no text";
    EXPECT_EQ(sanitize(nullptr, 1000, buf.data(), buf.size()), -2) << "no text, whatever the length";
}

// The flags choose which tests run and the verdict names the one that matched: 1 for the SQL text,
// 2 for the script text, 0 for neither.
TEST(StandaloneExports, CheckInjection) {
    auto check = Library::fn<InjectionFn>("check_injection");
    const std::string_view sqli = "1' OR '1'='1";
    const std::string_view xss = "<script>alert(1)</script>";
    const std::string_view harmless = "hello world";
    // Bit 0 switches the SQL test on and bit 1 the script test; a text whose bit is clear gives 0.
    // Higher bits have no effect: 0xfffffffc has both low bits clear and finds nothing, while
    // 0xffffffff acts like 3.
    const struct {
        uint32_t flags;
        std::string_view data;
        int32_t verdict;
    } rows[] = {
        {0, sqli, 0}, {1, sqli, 1}, {3, sqli, 1},     {2, sqli, 0},     {2, xss, 2},  {3, xss, 2},
        {1, xss, 0},  {3, harmless, 0}, {0xfffffffc, xss, 0}, {0xffffffff, xss, 2}, {3, "", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.data) + " flags " + std::to_string(row.flags));
        EXPECT_EQ(check(row.flags, bytes(row.data), row.data.size()), row.verdict);
    }
    // Exactly `length` bytes are tested: the SQL text is not seen behind a shorter length.
    EXPECT_EQ(check(1, bytes(sqli), 1), 0);
    // Missing data counts as no finding, not as an error, so a host gets no negative code here.
    EXPECT_EQ(check(3, nullptr, 0), 0);
    EXPECT_EQ(check(3, nullptr, 1 << 20), 0) << "no data, whatever the length";
}

TEST(StandaloneExports, VersionAnswersTheNeededLength) {
    auto version = Library::fn<BufferFn>("zanth_get_version");
    // Five characters fit exactly into five bytes. call_with also checks the bytes behind them, so
    // no terminating zero may be written; the host has to rely on the returned length.
    EXPECT_EQ(call_with(version, 5, 5), answered("5.0.2"));
    // One byte short, nothing is written, and the result tells the host how much room to bring: -5
    // means five bytes.
    EXPECT_EQ(call_with(version, 4, 4), (Answer{-5, ""}));
    EXPECT_EQ(version(nullptr, 5), -2);
}

}  // namespace
}  // namespace zanthagent::testing
