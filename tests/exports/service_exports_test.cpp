// The agent's service traffic through the exported symbols of the test build, against a loopback
// fake service: event posts, policy requests, shutdown during a request, and the self-tests.
#include <chrono>
#include <cstring>
#include <filesystem>

#include "service_fixture.h"

namespace zanthagent::testing {
namespace {

// Policy updates stay off here, so the first request recorded is the event post made at start-up.
TEST_F(ServiceExportsTest, FirstPostCarriesTheStartUpSettingsAndDetailsWithExactlyThreeHeaders) {
    start(service_.http_url(), {{"send_events", true}});
    ASSERT_TRUE(service_.wait_for_requests(1, 10s));
    const auto post = requests("POST").at(0);
    // The configured input URL ends in /input, yet the post goes to /api/v1/app: the URL's own
    // path is not carried into the target.
    EXPECT_EQ(post.target, "/api/v1/app/app-1/server_agent");
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& h : post.headers) {
        // These two belong to HTTP itself and vary with port and body. What remains is compared as
        // an ordered list, so an additional header or a changed order fails the test.
        if (h.first != "Host" && h.first != "Content-Length") own.push_back(h);
    }
    EXPECT_EQ(own, (std::vector<std::pair<std::string, std::string>>{
                       {"Content-Type", "application/json"}, {"Authorization", "Bearer key-1"}, {"ZanthAgent", "JVMAgent 1.2.3"}}));
    const auto body = nlohmann::json::parse(post.body);
    EXPECT_EQ(body.at("hostname"), "testing-host");
    EXPECT_EQ(body.at("uuid"), "00000000-0000-4000-8000-000000000001");
    const auto events = posted_events(post);
    std::vector<std::string> settings;
    for (const auto& e : events) {
        if (e.value("event_type", "") == "app_config_setting") settings.push_back(e.at("name"));
    }
    // Comparing vectors pins the order of the settings as well as their names.
    EXPECT_EQ(settings, (std::vector<std::string>{"allow_payloads", "allow_log_payloads", "enable_json_body_inspection",
                                                  "max_header_size", "logging_enabled", "logging_level",
                                                  "reverse_proxy", "reverse_proxy_ip_address_header"}));
    EXPECT_EQ(count_type(events, "server_agent_details"), 1u);
    // Checked on the raw text because parsing into nlohmann::json sorts the members, which would
    // hide that hostname is written first.
    EXPECT_EQ(post.body.substr(0, post.body.find(',')), R"({"hostname":"testing-host")");
}

TEST_F(ServiceExportsTest, FiftyEventsOrOneLargeEventArePostedWithoutWaitingForTheBatchAge) {
    start(service_.http_url(), {{"send_events", true}});
    // Waiting for the start-up post first keeps its events out of the batch that is counted next.
    ASSERT_TRUE(service_.wait_for_requests(1, 10s));
    // The batch age is 15 s: only the count and size triggers post within the next seconds.
    send_sanitized(std::vector<nlohmann::json>(50, nlohmann::json{{"event_type", "as"}}));
    // Finding all fifty in the post at index 1 shows that they travelled together and were not
    // split over several posts.
    ASSERT_TRUE(eventually([&] { return requests("POST").size() >= 2; }));
    EXPECT_EQ(count_type(posted_events(requests("POST")[1]), "as"), 50u);

    // A single event is far from the count trigger, so its payload of 1,600,000 characters has to
    // be what causes the third post.
    send_sanitized({nlohmann::json{{"event_type", "as"}, {"payload", std::string(1600000, 'x')}}});
    ASSERT_TRUE(eventually([&] { return requests("POST").size() >= 3; }));
    EXPECT_EQ(count_type(posted_events(requests("POST")[2]), "as"), 1u);
}

TEST_F(ServiceExportsTest, RefusedBatchIsPostedAgainWhole) {
    // The first post gets the scripted 503 and later ones the fallback 200, so the second post is
    // the retry.
    service_.on("POST", "/api/", {ScriptedResponse::answer(503)}, ScriptedResponse::answer(200));
    start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}});
    ASSERT_TRUE(eventually([&] { return requests("POST").size() >= 2; }));
    const auto posts = requests("POST");
    // Compares the complete event arrays, so an event lost, added or reordered between the two
    // attempts fails the test.
    EXPECT_EQ(posted_events(posts[1]), posted_events(posts[0]));
    EXPECT_TRUE(logged("ERROR zanthagent::agent::eventsender|Error: Request failed. Received status code: 503 Service "
                       "Unavailable.  Retrying after 0 seconds"));
}

// Runs in three stages: posts fail against a closed port, new events are queued while it is
// closed, and a service then opens on that port to show what was kept.
TEST_F(ServiceExportsTest, ServiceDownKeepsOnlyTheStateEvents) {
    std::uint16_t port = 0;
    {
        // Started just to obtain a port number. Leaving the scope destroys it, so the agent finds
        // nobody listening there until the later service takes the same port.
        FakeService gone;
        port = gone.http_port();
    }
    start("http://127.0.0.1:" + std::to_string(port), {{"send_events", true}, {"send_mode", "Demo"}});
    // The start-up events must have been through a failed post before new ones are added;
    // otherwise their absence at the end would prove nothing.
    ASSERT_TRUE(eventually([&] { return logged("Error: Failed to send events: "); }));
    send_sanitized({nlohmann::json{{"event_type", "as"}}, nlohmann::json{{"event_type", "appserver_routes"}}});
    // Two more failed posts: the one that carried the new events, and one after it.
    log_.clear();
    ASSERT_TRUE(eventually([&] {
        // Called for its side effect of appending newly written lines to log_; the result is not
        // used. Without it the loop below would search the same text on every poll.
        logged("");
        std::size_t n = 0;
        // Each search resumes one character after the previous hit, so a line is counted once.
        for (std::size_t at = log_.find("Error: Failed to send events: "); at != std::string::npos;
             at = log_.find("Error: Failed to send events: ", at + 1)) {
            ++n;
        }
        return n >= 2;
    }));

    FakeServiceOptions options;
    // The agent's URL is fixed at creation, so the service has to come back on the old port for
    // the next retry to reach it.
    options.http_port = port;
    FakeService back(options);
    ASSERT_TRUE(back.wait_for_requests(1, 10s));
    const auto events = posted_events(back.requests().at(0));
    // The route and the agent details outlive the failed posts, while the "as" event and the
    // start-up settings do not. Details are checked as at least one because the test does not fix
    // how many were queued.
    EXPECT_EQ(count_type(events, "appserver_routes"), 1u);
    EXPECT_EQ(count_type(events, "as"), 0u);
    EXPECT_EQ(count_type(events, "app_config_setting"), 0u);
    EXPECT_GE(count_type(events, "server_agent_details"), 1u);
}

// The first answer hands out id 5 and every later one is 503, so two requests show both the id
// being carried forward and the failure path. The retry delay is read from the log, which spares
// the test from sitting through it.
TEST_F(ServiceExportsTest, PolicyRequestsCarryTheVersionsAndTheLastIdReceived) {
    service_.on("GET", "/agents/", {ScriptedResponse::answer(200, R"({"last_id":5})")},
                ScriptedResponse::answer(503));
    start(service_.http_url(), {{"update_policy", true}});
    ASSERT_TRUE(eventually([&] { return requests("GET").size() >= 2; }));
    const auto gets = requests("GET");
    const std::string prefix = "/agents/api/v1/apps/app-1/policies/latest?type=appsensor:v3&";
    EXPECT_EQ(gets[0].target.substr(0, prefix.size()), prefix);
    // "&last_id=0" is ten characters long, so the comparison also requires last_id to be the final
    // query parameter. An id of two digits would need a longer tail.
    EXPECT_EQ(gets[0].target.substr(gets[0].target.size() - 10), "&last_id=0");
    EXPECT_EQ(gets[1].target.substr(gets[1].target.size() - 10), "&last_id=5");
    EXPECT_EQ(gets[0].header("Authorization"), "Bearer key-1");
    // The first failure after a success waits 30 s.
    EXPECT_TRUE(eventually([&] {
        return logged("ERROR zanthagent::agent::policyloader|Failed to receive policies Policies query returned status "
                      "code 503 Service Unavailable, retrying in 30000 ms");
    }));
}

TEST_F(ServiceExportsTest, FreeAgentDoesNotWaitForAHangingRequest) {
    service_.on("GET", "/agents/", {}, ScriptedResponse::never_answered());
    start(service_.http_url(), {{"update_policy", true}});
    // The request must have reached the service before free_agent is called; otherwise there would
    // be nothing in flight and the time limit would hold trivially.
    ASSERT_TRUE(service_.wait_for_requests(1, 10s));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Library::fn<FreeFn>("free_agent")(agent_), 0);
    // The handle is already freed, and TearDown frees any agent_ that is not null.
    agent_ = nullptr;
    // Far below the request's 75 s limit: the stop signal ends the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

// The same check for the event sending side: the post is held open by the service, and the free
// must still return within the limit.
TEST_F(ServiceExportsTest, FreeAgentDoesNotWaitForAPostTheServiceNeverAnswers) {
    service_.on("POST", "/api/", {}, ScriptedResponse::never_answered());
    start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}});
    ASSERT_TRUE(service_.wait_for_requests(1, 10s));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Library::fn<FreeFn>("free_agent")(agent_), 0);
    agent_ = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

// The request is built by hand because start() appends its own paths to the URL it is given, while
// here both members must be exactly the unusable text.
TEST_F(ServiceExportsTest, UnusableServiceUrlsLeaveTheirTasksOut) {
    const std::string request = nlohmann::json{{"agent_type", "Jvm"},
                                               {"agent_version", "1.2.3"},
                                               {"overrides",
                                                {{"api_url", "no url"},
                                                 {"input_url", "no url"},
                                                 {"update_policy", true},
                                                 {"send_events", true}}}}
                                    .dump();
    // Drops lines left by earlier tests, as start() does, so that a match below comes from this
    // agent.
    take_log();
    agent_ = create(request);
    // Bad URLs do not make creation fail; they show up in the log alone.
    ASSERT_NE(agent_, nullptr);
    EXPECT_TRUE(eventually([&] {
        return logged("ERROR zanthagent::agent::async|Failed to create an input-rest client, not starting "
                      "SendEventsTask or DiagnosticsUploadTask: Failed to parse url: relative URL without a base");
    }));
    EXPECT_TRUE(logged("ERROR zanthagent::agent::async|Failed to create an agent-management-service client, not "
                       "starting RequestPoliciesTask: Failed to parse url: relative URL without a base"));
    // The agent still answers, and a flush still finds the background side listening.
    auto flush = Library::fn<AgentFn>("flush_events");
    EXPECT_EQ(call([&](uint8_t* b, uint64_t c) { return flush(agent_, b, c); }), answered("{}"));
}

// ---- self-tests -------------------------------------------------------------------------------

Answer run_doc(const char* name, const std::string& doc) {
    auto fn = Library::fn<DocFn>(name);
    // The export receives just a pointer and a length, so doc has to stay alive until call()
    // returns, which the reference parameter ensures.
    return call([&](uint8_t* b, uint64_t c) { return fn(bytes(doc), doc.size(), b, c); });
}

std::string policies_doc(const std::string& url) {
    return nlohmann::json{{"app_id", "a1"}, {"api_key", "k1"}, {"zanth_api_url", url}}.dump();
}

TEST_F(ServiceExportsTest, TestPoliciesAndTestEventSenderAgainstTheService) {
    // One scripted answer for each of the first two runs: 200 gives an empty object and 401 an
    // error text. The third run stops at parsing its URL and is not meant to use an answer.
    service_.on("HEAD", "/agents/", {ScriptedResponse::answer(200), ScriptedResponse::answer(401)});
    EXPECT_EQ(run_doc("test_policies", policies_doc(service_.http_url() + "/api/v1")), answered("{}"));
    // The first 50 characters end inside the type parameter, so the rest of the query is left
    // unchecked here.
    EXPECT_EQ(requests("HEAD").at(0).target.substr(0, 50), "/agents/api/v1/apps/a1/policies/latest?type=appsen");
    EXPECT_EQ(run_doc("test_policies", policies_doc(service_.http_url())),
              answered(R"({"error":"Request failed. Received status code: 401 Unauthorized"})"));
    // 39 characters cover the fixed start of the message; the detail that follows it is not
    // pinned.
    EXPECT_EQ(run_doc("test_policies", policies_doc("not a url")).text.substr(0, 39),
              R"({"error":"Failed to parse zanth api url)");

    const std::string events = nlohmann::json{{"uuid", "u1"},
                                              {"hostname", "h1"},
                                              {"agent_type", "NodeAgent"},
                                              {"agent_version", "9"},
                                              {"app_id", "a1"},
                                              {"api_key", "k1"},
                                              {"zanth_input_url", service_.http_url() + "/x?y=1"},
                                              {"events", {{{"b", 1}, {"a", "unsanitised?q=1"}}}}}
                                   .dump();
    EXPECT_EQ(run_doc("test_event_sender", events), answered("{}"));
    const auto post = requests("POST").at(0);
    // Neither /x nor ?y=1 from the given URL appears in the target: the host and port are taken
    // over and the path is built anew.
    EXPECT_EQ(post.target, "/api/v1/app/a1/server_agent");
    EXPECT_EQ(post.header("ZanthAgent"), "NodeAgent 9");
    // The event arrives with its query string intact, so this self-test posts events as given. Its
    // members come out as a, b because the test's own dump() already sorted them.
    EXPECT_EQ(post.body, R"({"hostname":"h1","uuid":"u1","events":[{"a":"unsanitised?q=1","b":1}]})");
}

TEST_F(ServiceExportsTest, TestAgentReportsFiveSuccesses) {
    // The policy check uses HEAD and the event check POST, so just the first needs a scripted
    // answer here.
    service_.on("HEAD", "/agents/", {}, ScriptedResponse::answer(200));
    const std::string request = nlohmann::json{{"agent_type", "Jvm"},
                                               {"agent_version", "1.2.3"},
                                               {"overrides",
                                                {{"api_url", service_.http_url() + "/api/v1"},
                                                 {"input_url", service_.http_url() + "/input"}}}}
                                    .dump();
    ::testing::internal::CaptureStdout();
    // The report goes to standard output and the answer itself is empty, so capturing has to
    // surround exactly this call.
    const Answer answer = run_doc("test_agent", request);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, answered(""));
    EXPECT_EQ(printed, "libzanthagent Version 5.0.2\n\nTesting...\n\n"
                       "[SUCCESS] Created a valid logging configuration.\n"
                       "[SUCCESS] Created a valid agent configuration for application app-1\n"
                       "[SUCCESS] Successfully created the agent.\n"
                       "[SUCCESS] Policies successfully retrieved from Zanth.\n"
                       "[SUCCESS] Successfully sent event to Zanth.\n");
    // The overrides leave event sending off, so no background post competes and the one at index 0
    // is the self-test's own event.
    const auto post = requests("POST").at(0);
    EXPECT_EQ(post.body, R"({"hostname":"testing-host","uuid":"00000000-0000-4000-8000-000000000001",)"
                         R"("events":[{"event_type":"server_agent_details"}]})");
    EXPECT_EQ(post.header("ZanthAgent"), "JVMAgent 1.2.3");
}

// HTTPS is verified against the trusted roots only: the test CA once added, never a
// self-signed or wrong-host certificate.
TEST(ServiceExportsTls, HttpsAgainstTheTestCaWorksOthersAreRefused) {
    // Uses plain TEST because the self-test export needs no agent. The root is added before the
    // first request, and it remains trusted for clients made later in this process.
    const std::string& ca = FakeService::ca_pem();
    Library::fn<void (*)(const uint8_t*, uint64_t)>("zanth_testing_trust_root")(bytes(ca), ca.size());
    FakeService valid;
    EXPECT_EQ(run_doc("test_policies", policies_doc(valid.https_url())), answered("{}"));
    // Confirms that the request really arrived over TLS and not over the service's plain port.
    EXPECT_TRUE(valid.requests().at(0).tls);
    for (auto certificate : {ServerCertificate::SelfSigned, ServerCertificate::WrongHost}) {
        // Each certificate gets its own service, since the choice is passed in at construction.
        FakeServiceOptions options;
        options.certificate = certificate;
        FakeService bad(options);
        const Answer answer = run_doc("test_policies", policies_doc(bad.https_url()));
        // rfind with position 0 is a prefix test; the rest of the message depends on which
        // certificate was refused.
        EXPECT_EQ(answer.text.rfind(R"({"error":"There was a problem with the request: SSL)", 0), 0u) << answer.text;
        // The connection must fail during the handshake, before an HTTP request and the API key in
        // it are sent.
        EXPECT_TRUE(bad.requests().empty());
    }
}

TEST_F(ServiceExportsTest, ReportedTimingsArePostedAsOneMetricsEvent) {
    start(service_.http_url(), {{"send_events", true}});
    ASSERT_TRUE(service_.wait_for_requests(1, 10s));
    auto report = Library::fn<AgentDocFn>("report_metrics");
    // Two timings belong to /a, 5 and 3. The blank route and the absent one, 7 and 2, are both
    // counted under "?", so four reports give two entries.
    for (std::string_view doc : {R"({"route_id":"/a","elapsed_time":5})", R"({"route_id":"/a","elapsed_time":3})",
                                 R"({"route_id":" \t","elapsed_time":7})",
                                 // No route: counted under "?"; the session is dropped while
                                 // session-hijacking protection is off.
                                 R"({"elapsed_time":2,"session_id":"s","user_id":"u"})"}) {
        EXPECT_EQ(call([&](uint8_t* b, uint64_t c) { return report(agent_, bytes(doc), doc.size(), b, c); }),
                  answered("{}"));
    }
    std::this_thread::sleep_for(1100ms);
    auto flush = Library::fn<AgentFn>("flush_events");
    EXPECT_EQ(call([&](uint8_t* b, uint64_t c) { return flush(agent_, b, c); }), answered("{}"));
    ASSERT_TRUE(eventually([&] { return requests("POST").size() >= 2; }));
    std::vector<nlohmann::json> metrics;
    // The flushed post may hold other events too, so the metrics are picked out before they are
    // counted.
    for (const auto& e : posted_events(requests("POST")[1])) {
        if (e.value("event_type", "") == "metrics") metrics.push_back(e);
    }
    ASSERT_EQ(metrics.size(), 1u);
    // For /a two timings give smallest 3, largest 5 and sum 8; for "?" they give 2, 7 and 9. The
    // totals combine both: four requests, smallest 2, largest 7, sum 17. The dropped session
    // leaves an empty object.
    EXPECT_EQ(metrics[0].dump(),
              R"({"event_type":"metrics","rct":{"/a":{"c":2,"mn":3,"mx":5,"t":8},"?":{"c":2,"mn":2,"mx":7,"t":9}},)"
              R"("sessions":{},"total_reqs":{"c":4,"mn":2,"mx":7,"t":17}})");
}

TEST_F(ServiceExportsTest, EachReportedRouteIsPostedOnce) {
    start(service_.http_url(), {{"send_events", true}});
    ASSERT_TRUE(service_.wait_for_requests(1, 10s));
    auto routes = Library::fn<VerdictFn>("route_info_apply");
    // Both entries come down to the same route: the method is lowercased and the URI loses its
    // spaces and trailing slash, giving get and /users.
    const std::string_view users = R"([{"method":"GET","uri":" /users/ ","path_params":[],"request_params":[]},)"
                                   R"({"method":"get","uri":"/users","path_params":[],"request_params":[],"view":"v"}])";
    const std::string_view orders = R"([{"method":"post","uri":"/orders","path_params":[{"name":"id"}],)"
                                    R"("request_params":[],"metadata":null}])";
    // A repeated route is still answered with 1, so the return value does not reveal duplicates;
    // the posted events have to.
    EXPECT_EQ(routes(agent_, bytes(users), users.size()), 1);
    EXPECT_EQ(routes(agent_, bytes(users), users.size()), 1);
    EXPECT_EQ(routes(agent_, bytes(orders), orders.size()), 1);
    auto flush = Library::fn<AgentFn>("flush_events");
    EXPECT_EQ(call([&](uint8_t* b, uint64_t c) { return flush(agent_, b, c); }), answered("{}"));
    ASSERT_TRUE(eventually([&] { return requests("POST").size() >= 2; }));
    std::vector<std::string> posted;
    for (const auto& e : posted_events(requests("POST")[1])) {
        if (e.value("event_type", "") == "appserver_routes") posted.push_back(e.dump());
    }
    // Five reported entries become two events. The view and metadata members are not posted, and a
    // path parameter without a type gets "unknown". The ids are compared literally, so they must
    // be the same on every run.
    EXPECT_EQ(posted, (std::vector<std::string>{
                          R"({"event_type":"appserver_routes","method":"get","path_params":[],"request_params":[],)"
                          R"("route_id":"206749a9-3b61-525b-9e81-267f1e888403","uri":"/users"})",
                          R"({"event_type":"appserver_routes","method":"post","path_params":[{"name":"id","type":"unknown"}],)"
                          R"("request_params":[],"route_id":"e7806044-b259-5bf0-85db-d8277b6d9df0","uri":"/orders"})"}));
}

// A diagnostics request names this agent (the test build's uuid) at `last_requested`.
std::string diagnostics_request(std::uint64_t last_id, std::string_view last_requested) {
    // The three send_ switches are off, so the set asks for diagnostics and nothing else. The
    // caller varies last_id and last_requested to make each set a new request.
    return nlohmann::json{{"last_id", last_id},
                          {"systemenablements",
                           {{"policy_id", "s"},
                            {"version", 1},
                            {"data",
                             {{"send_routes", false},
                              {"send_lfi_path_discovery", false},
                              {"send_agent_logs", false},
                              {"diagnostics",
                               {{"agent_uuids", {"00000000-0000-4000-8000-000000000001"}},
                                {"last_requested", last_requested}}}}}}}}
        .dump();
}

// Removes the packages of the requests above from the system's temporary directory.
void remove_packages() {
    // Stops after the second and the agent's uuid, which both requests share, so one prefix finds
    // the packages of both whatever follows in the name.
    const std::string prefix = "zanth_diagnostics_20990102T030405_00000000-0000-4000-8000-000000000001";
    std::error_code ec;
    // With an error code, a directory that cannot be opened gives an empty loop, and a failed
    // removal is passed over, so cleaning up does not decide the test.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path(), ec);
    }
}

// The event sending and diagnostics upload tasks share one input-service client; two requests
// in the same second are both built and uploaded, under the same one-second batch id.
TEST_F(ServiceExportsTest, DiagnosticsGoThroughTheEventClientTwiceInOneSecond) {
    // Clears packages left by an earlier run that ended early, so this one starts without them.
    remove_packages();
    start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}});
    logged("");
    const std::string created = "DEBUG zanthagent::agent::client::input_rest|Creating an input-rest client";
    // The creation line must be found once, and a second search starting after it must find
    // nothing. With both tasks running, a single client therefore serves them.
    EXPECT_NE(log_.find(created), std::string::npos) << log_;
    EXPECT_EQ(log_.find(created, log_.find(created) + 1), std::string::npos) << log_;

    // Far ahead of the agent's start, a tenth and six tenths into one second.
    apply_policies(diagnostics_request(1, "2099-01-02T03:04:05.100Z"));
    apply_policies(diagnostics_request(2, "2099-01-02T03:04:05.600Z"));
    std::vector<RecordedRequest> uploads;
    EXPECT_TRUE(eventually([&] {
        // Every poll reads all recorded requests from the start, so without clearing, an upload
        // seen twice would count as two.
        uploads.clear();
        for (auto& r : requests("POST")) {
            // Event posts arrive through the same client and method, so the path is what tells an
            // upload apart.
            if (r.target.find("/diagnostics?") != std::string::npos) uploads.push_back(r);
        }
        return uploads.size() >= 2;
    }));
    // Comes before the ASSERT, which leaves the test on failure and would leave the packages
    // behind. The wait above uses EXPECT for the same reason.
    remove_packages();
    ASSERT_EQ(uploads.size(), 2u);
    for (const auto& upload : uploads) {
        EXPECT_EQ(upload.target, "/api/v1/app/app-1/server_agent/00000000-0000-4000-8000-000000000001/diagnostics"
                                 "?batch_id=20990102T030405");
    }
    EXPECT_FALSE(logged("ERROR zanthagent::features::diagnostics"));
}

}  // namespace
}  // namespace zanthagent::testing
