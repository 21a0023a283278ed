// The feature set and its policy update: the kinds applied in their fixed order with their error
// texts, the enablement flags, the policy-applied event, the cache and the held set applied at
// construction, and the states readers keep while updates replace them.
#include <fstream>

#include "features_fixture.h"
#include "features/rfc3339.h"

namespace zanthagent::features::testing {
namespace {

// Flags are compared as one JSON text, so a single mismatch prints the whole set and a flag that
// wrongly came on is caught like one that stayed off.
std::string hints_json(const Features& features) { return json::to_string(features.enablement_hints()); }

// The comparison is on strings, so member order counts as well as values. Only the two system_send
// flags start as true, and every test that expects nothing to have changed compares against this
// text.
constexpr std::string_view kInitialHints =
    R"({"patches":false,"appfirewall":false,"cmdi":false,"headers":false,"jsagentinjection":false,)"
    R"("session_hijacking":false,"http_redirect":false,"local_file_access":false,"xml_body_inspection":false,)"
    R"("login_success_enabled":false,"login_failed_enabled":false,"system_send_routes":true,)"
    R"("system_send_lfi_path_discovery":true})";

TEST(FeatureSet, StartsWithoutPoliciesOrCache) {
    // The arrow reaches the Features under test, while the dot calls the fixture's own helpers,
    // such as update, logged and take_events.
    FeatureSet features;
    EXPECT_EQ(hints_json(*features), kInitialHints);
    EXPECT_EQ(features->policy_cache(), nullptr);
    EXPECT_EQ(features->cmdi_inspector(), nullptr);
    EXPECT_EQ(features->login_fraud_reporter(), nullptr);
    // The file access inspector exists before any policy arrives, unlike the cmdi inspector and
    // the login reporter above, which are null until one installs them.
    EXPECT_TRUE(features->file_access_inspector()->send_discovery_enabled());
    EXPECT_EQ(features->new_policies()->waiting(), 0u);
    EXPECT_TRUE(features.take_events().empty());
}

TEST(FeatureSet, AbsentSetChangesNothing) {
    FeatureSet features;
    // Holding the old state keeps its address in use, so a replacement could not land on the same
    // address and pass the pointer comparison below.
    const auto patches = features->patches();
    // A nullopt means no set was received at all, so this calls policies_updated directly instead
    // of going through JSON text.
    EXPECT_TRUE(features->policies_updated(std::nullopt).empty());
    EXPECT_EQ(features.logged(Level::Debug), std::vector<std::string>{"Policy did not change since last update, ignoring"});
    EXPECT_EQ(features->patches(), patches);
    EXPECT_TRUE(features.take_events().empty());
}

// Every kind with a value of the wrong type: one text per kind, in the order the kinds are
// applied (not the order of the set), each the kind's prefix and the reader's message.
TEST(PolicyUpdate, DecodeFailuresInStepOrder) {
    FeatureSet features;
    // The first twelve members are written in exactly the reverse of the order they are applied
    // in, so applying them in document order would turn the expected list round. The set has
    // fourteen members but twelve errors: dlp and canaries take a wrong value without a complaint.
    const auto errors = features.update(
        R"({"systemenablements":1,"localfileinclusion":1,"login":1,"cmdi":1,"patches":1,"secure-headers":1,)"
        R"("clickjacking":1,"csp-headers":1,"http-redirect":1,"jsagentinjection":1,"appsensor":1,"regex":1,)"
        R"("dlp":1,"canaries":1})");
    // The last two literals have no comma between them and join into one entry. The file access
    // text is picked by position further down, as expected[10], so a kind added before it shifts
    // that index.
    const std::vector<std::string> expected = {
        "Failed to decode regex policy: invalid type: integer `1`, expected struct RegexPolicy",
        "Failed to decode appsensor policy: invalid type: integer `1`, expected struct AppFirewallPolicy",
        "Failed to decode jsagentinjection policy: invalid type: integer `1`, expected struct JsAgentPolicy",
        "Failed to decode HTTP Redirect policy: invalid type: integer `1`, expected struct HTTPRedirectPolicy",
        "Failed to decode CSP headers policy: invalid type: integer `1`, expected struct CspHeadersPolicy",
        "Failed to decode Clickjacking policy: invalid type: integer `1`, expected struct ClickjackingPolicy",
        "Failed to decode Secure Headers policy: invalid type: integer `1`, expected struct SecureHeadersPolicy",
        "Failed to decode patches policy: invalid type: integer `1`, expected struct PatchesPolicy",
        "Failed to decode cmdi policy: invalid type: integer `1`, expected struct CommandInjectionPolicy",
        "Failed to decode login policy: invalid type: integer `1`, expected struct LoginFraudPolicy",
        "Failed to decode local file access policy: invalid type: integer `1`, expected struct FileAccessPolicy",
        "Failed to decode system enablements policy: invalid type: integer `1`, expected struct "
        "SystemEnablementsPolicy",
    };
    EXPECT_EQ(errors, expected);
    // Only the file-access failure is also logged by the update itself.
    EXPECT_EQ(features.logged(Level::Error), std::vector<std::string>{expected[10]});
    // None of the failed kinds touched its flag, not even the two that start as true.
    EXPECT_EQ(hints_json(*features), kInitialHints);
}

TEST(PolicyUpdate, NullMemberReadsAsAbsent) {
    FeatureSet features;
    // A null gives no decode error, where the number 1 in the test above does. It also installs
    // nothing: a login policy that is present but has no data would leave a reporter behind.
    EXPECT_TRUE(features.update(R"({"cmdi":null,"login":null})").empty());
    EXPECT_EQ(features->login_fraud_reporter(), nullptr);
}

TEST(PolicyUpdate, CmdiWithoutDataIsAnInspectorWithoutRules) {
    FeatureSet features;
    // One rule is enough to have an inspector kept. This step has to come first, so that the
    // update without data below has something to remove.
    features.update(R"({"cmdi":{"policy_id":"c","version":1,"data":{"command_rules":[{"action":"block",)"
                    R"("rule_id":"r1","command":"sh"}]}}})");
    ASSERT_NE(features->cmdi_inspector(), nullptr);
    EXPECT_TRUE(features->enablement_hints().cmdi);
    // No rules: the inspector is not kept and the flag goes off again.
    EXPECT_TRUE(features.update(R"({"cmdi":{"policy_id":"c","version":2}})").empty());
    EXPECT_EQ(features->cmdi_inspector(), nullptr);
    EXPECT_FALSE(features->enablement_hints().cmdi);
}

// Each kind sets its own flags and no other.
TEST(PolicyUpdate, EachKindSetsItsFlags) {
    // Several rows differ in one detail to show what a flag depends on. Patches with an empty
    // rules list stay off; an xxe sensor with no patterns turns on appfirewall but not
    // xml_body_inspection; the login success and failure switches turn on session_hijacking too,
    // although its own option is absent.
    const struct {
        const char* set;
        // Both system_send flags are on in a new set, so a row has to name them unless its policy
        // turns them off, as the last row does with send_routes.
        EnablementHints expected;
    } rows[] = {
        {R"({"patches":{"policy_id":"p","version":1,"data":{"rules":[{"id":"r1","action":"BlockIf","destinations":{"check_starts_with":[{"method":"*","path":"/"}]},)"
         R"("ignore":[],"matches":[{"all":[{"request_size_limit":10}],"any":[]}]}]}}})",
         {.patches = true, .system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"patches":{"policy_id":"p","version":1,"data":{"rules":[]}}})",
         {.system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"appsensor":{"policy_id":"a","version":1,"data":{"sensors":{"xxe":{"dynamic_patterns":["x1"]}}}}})",
         {.appfirewall = true, .xml_body_inspection = true, .system_send_routes = true,
          .system_send_lfi_path_discovery = true}},
        {R"({"appsensor":{"policy_id":"a","version":1,"data":{"sensors":{"xxe":{"dynamic_patterns":[]}}}}})",
         {.appfirewall = true, .system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"appsensor":{"policy_id":"a","version":1}})",
         {.system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"jsagentinjection":{"policy_id":"j","version":1,"enabled":true}})",
         {.jsagentinjection = true, .system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"clickjacking":{"policy_id":"c","version":1,"headers":[{"name":"csp","value":"frame-ancestors 'self'"}]}})",
         {.headers = true, .system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"secure-headers":{"policy_id":"s","version":1,"headers":[]}})",
         {.system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"http-redirect":{"policy_id":"h","version":1,"data":{"enabled":true,"block":true,"whitelist":[],)"
         R"("data_scheme_allowed":false}}})",
         {.http_redirect = true, .system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"login":{"policy_id":"l","version":1,"data":{"options":{"session_hijacking_enabled":true}}}})",
         {.session_hijacking = true, .system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"login":{"policy_id":"l","version":1,"data":{"options":{"login_success_enabled":true,)"
         R"("login_failed_enabled":true}}}})",
         {.session_hijacking = true, .login_success_enabled = true, .login_failed_enabled = true,
          .system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"localfileinclusion":{"policy_id":"f","version":1,"enabled":true}})",
         {.local_file_access = true, .system_send_routes = true, .system_send_lfi_path_discovery = true}},
        {R"({"systemenablements":{"policy_id":"s","version":1,"data":{"send_routes":false,)"
         R"("send_lfi_path_discovery":true,"send_agent_logs":true}}})",
         {.system_send_lfi_path_discovery = true}},
    };
    for (const auto& row : rows) {
        // Flags survive from one update to the next, so each row needs a new set; a shared one
        // would carry the flags of earlier rows into later ones.
        FeatureSet features;
        // Comparing with an empty vector, not calling empty(), makes a failure print the error
        // texts.
        EXPECT_EQ(features.update(row.set), std::vector<std::string>{}) << row.set;
        EXPECT_EQ(json::to_string(features->enablement_hints()), json::to_string(row.expected)) << row.set;
    }
}

TEST(PolicyUpdate, FlagsKeepTheirValueUntilTheirKindReturns) {
    FeatureSet features;
    features.update(R"({"http-redirect":{"policy_id":"h","version":1,"data":{"enabled":true,"block":false,)"
                    R"("whitelist":["a.example"],"data_scheme_allowed":false}},)"
                    R"("login":{"policy_id":"l","version":1,"data":{"options":{"login_failed_enabled":true}}}})");
    // Kept to compare identity after the next update: equal pointers prove that the state was left
    // in place, not rebuilt with equal settings.
    const auto redirect = features->http_redirect();
    EXPECT_EQ(redirect->settings().whitelist, std::vector<std::string>{"a.example"});

    // Without data the redirect check stays as it was and is no longer announced; a login policy
    // without data installs a reporter with every switch off.
    features.update(R"({"http-redirect":{"policy_id":"h","version":2},"login":{"policy_id":"l","version":2}})");
    EXPECT_EQ(features->http_redirect(), redirect);
    const auto hints = features->enablement_hints();
    EXPECT_FALSE(hints.http_redirect);
    EXPECT_FALSE(hints.session_hijacking);
    EXPECT_FALSE(hints.login_failed_enabled);
    ASSERT_NE(features->login_fraud_reporter(), nullptr);
    EXPECT_FALSE(features->login_fraud_reporter()->enabled());

    // A failed decode leaves the flags alone.
    features.update(R"({"login":{"policy_id":"l","version":3,"data":{"options":{"login_failed_enabled":true}}}})");
    // Fails to decode because policy_id is missing. Leaving out data alone would be accepted and
    // would switch the flag off, as shown above.
    features.update(R"({"login":{"version":4}})");
    EXPECT_TRUE(features->enablement_hints().login_failed_enabled);
}

TEST(PolicyUpdate, NewPatternsReachTheStatesThatUseThem) {
    FeatureSet features;
    // These three states are held so that the pointer checks can tell which ones a regex policy
    // rebuilds: the firewall inspector and the patches are replaced, the headers are not.
    const auto inspector = features->appfirewall_inspector();
    const auto patches = features->patches();
    const auto headers = features->headers();
    EXPECT_TRUE(features.update(R"({"regex":{"policy_id":"r","version":1,"data":{"version":1,"patterns":[)"
                                R"({"id":"x1","pattern":"<script"}]}}})")
                    .empty());
    EXPECT_NE(features->appfirewall_inspector(), inspector);
    EXPECT_NE(features->patches(), patches);
    EXPECT_EQ(features->headers(), headers);
    // Rebuilding a state with new patterns does not announce its kind: neither appsensor nor
    // patches has had a policy here, so both flags stay off.
    EXPECT_EQ(hints_json(*features), kInitialHints);

    // A regex policy that fails keeps every state.
    const auto after = features->patches();
    // Taken after the successful update, so the check below proves that the states built from the
    // good patterns survive, not the initial ones.
    EXPECT_EQ(features.update(R"({"regex":{"policy_id":"r","version":2,"data":{"version":1,"patterns":[)"
                              R"({"id":"x1","pattern":"(unclosed"}]}}})")
                  .size(),
              1u);
    EXPECT_EQ(features->patches(), after);
}

TEST(PolicyUpdate, PathDiscoverySwitchCarriesOverToNewInspectors) {
    FeatureSet features;
    // Discovery starts switched on, so it has to be turned off first; otherwise a new inspector
    // that merely took the default would pass.
    features.update(R"({"systemenablements":{"policy_id":"s","version":1,"data":{"send_routes":true,)"
                    R"("send_lfi_path_discovery":false,"send_agent_logs":false}}})");
    EXPECT_FALSE(features->file_access_inspector()->send_discovery_enabled());
    const auto before = features->file_access_inspector();
    // This set has no systemenablements member, so the new inspector can only get the off value
    // from what was kept of the earlier update.
    features.update(R"({"localfileinclusion":{"policy_id":"f","version":1,"enabled":true}})");
    EXPECT_NE(features->file_access_inspector(), before);
    EXPECT_FALSE(features->file_access_inspector()->send_discovery_enabled());
}

// A systemenablements set whose diagnostics record lists one uuid.
std::string diagnostics_request(const std::string& listed, const std::string& last_requested) {
    // The arguments are pasted into the JSON as they are, so they must not need escaping. The time
    // is not checked here, which lets a test pass a malformed one.
    return R"({"systemenablements":{"policy_id":"s","version":1,"data":{"send_routes":true,)"
           R"("send_lfi_path_discovery":true,"send_agent_logs":false,"diagnostics":{"agent_uuids":[")" +
           listed + R"("],"app_log_path":"/var/log/app","last_requested":")" + last_requested + R"("}}}})";
}

TEST(PolicyUpdate, DiagnosticsRequestNamesThisAgent) {
    // Relies on test_config() giving the same agent uuid as the one the FeatureSet below is built
    // with.
    const std::string uuid = test_config().agent_uuid.to_string();
    std::string upper = uuid;
    // The inner cast matters because toupper is undefined for negative char values. The upper-case
    // copy is there to show that the uuid is matched by exact case.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto request = diagnostics_request;

    FeatureSet features;
    // A request meant for another agent is not an error: the list stays empty, and only the debug
    // line tells that it was skipped.
    EXPECT_TRUE(features.update(request(upper, "2026-12-14T09:30:00Z")).empty());
    EXPECT_EQ(features->diagnostics()->app_log_path(), nullptr);
    EXPECT_EQ(features.logged(Level::Debug).back(),
              "Diagnostics policy did not contain this agent's UUID, skipping diagnostics feature update");

    // The bad time is reported, yet the log path from the same request is taken over, as the
    // checks below show. One unusable member does not discard the others.
    EXPECT_EQ(features.update(request(uuid, "yesterday")),
              std::vector<std::string>{
                  "Failed to parse the diagnostics last_requested timestamp: input contains invalid characters"});
    ASSERT_NE(features->diagnostics()->app_log_path(), nullptr);
    EXPECT_EQ(*features->diagnostics()->app_log_path(), "/var/log/app");
    EXPECT_EQ(features.logged(Level::Debug).back(),
              "Diagnostics policy contained this agent's UUID, updating diagnostics feature");
}

TEST(PolicyUpdate, DiagnosticsRequestTimesOfEveryFourDigitYearCompareAsInstants) {
    const std::string uuid = test_config().agent_uuid.to_string();
    FeatureSet features;
    // The rows build on each other in one FeatureSet, so their order matters. A request builds
    // only if it is later than the last one that built: 00:30 at +01:30 is 23:00Z the day before,
    // equal to row one, while one nanosecond more is enough. Row three also shows that the refused
    // 2262 request did not lower the mark. 2262-04-12 lies just past what a signed 64-bit count of
    // nanoseconds since 1970 can hold.
    const struct {
        const char* last_requested;
        bool builds;
    } rows[] = {
        {"2726-11-30T23:00:00Z", true},
        {"2262-04-12T00:00:00Z", false},
        {"2726-12-01T00:30:00+01:30", false},  // the same instant
        {"2726-11-30T23:00:00.000000001Z", true},
        {"9999-12-31T23:59:59Z", true},
        {"0000-01-01T00:00:00Z", false},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(features.update(diagnostics_request(uuid, row.last_requested)).empty()) << row.last_requested;
        // Taking empties the queue, so each count belongs to its own row.
        const auto queued = features.take_packages();
        // Has to stop the test on a mismatch, because queued[0] is read next.
        ASSERT_EQ(queued.size(), row.builds ? 1u : 0u) << row.last_requested;
        if (row.builds) {
            EXPECT_EQ(queued[0].requested, *parse_rfc3339(row.last_requested)) << row.last_requested;
        }
    }
}

TEST(PolicyUpdate, PolicyAppliedEventOnlyWithLastId) {
    FeatureSet features;
    // Sent even though a member failed, with the ids of the set as received.
    const auto errors = features.update(R"({"last_id":42,"cmdi":{"policy_id":"c","version":1,"configId":7},)"
                                        R"("patches":{"configId":9}})");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(features.take_events(),
              std::vector<std::string>{R"({"event_type":"policy-applied","last_id":42,"config_ids":{"patches":9,"cmdi":7}})"});
    // Without a last_id nothing is announced, even though the set applies cleanly.
    features.update(R"({"cmdi":{"policy_id":"c","version":1}})");
    EXPECT_TRUE(features.take_events().empty());
    // Calling rfind with position 0 can only match at the very start, so this is a prefix test;
    // the rest of the dumped set is left open.
    EXPECT_EQ(features.logged(Level::Debug).back().rfind("Updating policy with PoliciesDataUntyped { last_id: None", 0),
              0u);
}

TEST(PolicyUpdate, HandsEachAppliedSetToAPollingHost) {
    FeatureSet features(test_config(), /*push_enablements=*/true);
    for (int id = 1; id <= 6; ++id) {
        // Set 2 gets a cmdi value of the wrong type, so that one entry in the middle of the queue
        // carries an error.
        features.update(R"({"last_id":)" + std::to_string(id) + R"(,"cmdi":)" +
                        (id == 2 ? "3" : R"({"policy_id":"c","version":1})") + "}");
    }
    // The sixth found the queue full.
    auto taken = features->new_policies()->take_all();
    // Five of six sets remain, and the last entry is set 5: a full queue turns away the newest set
    // and keeps the older ones.
    ASSERT_EQ(taken.size(), 5u);
    const auto results = taken.results();
    // Results count from 0, so index 1 is set 2. A set that failed in part is still handed over,
    // together with its errors. If an entry held another alternative, std::get would throw and
    // fail the test.
    const auto& second = std::get<policies::AppliedPolicies>(results[1]);
    EXPECT_EQ(second.policies.last_id, 2u);
    EXPECT_EQ(second.errors, std::vector<std::string>{"Failed to decode cmdi policy: invalid type: integer `3`, "
                                                      "expected struct CommandInjectionPolicy"});
    EXPECT_TRUE(std::get<policies::AppliedPolicies>(results[0]).errors.empty());
    EXPECT_EQ(std::get<policies::AppliedPolicies>(results[4]).policies.last_id, 5u);
}

}  // namespace
}  // namespace zanthagent::features::testing

namespace zanthagent::features::testing {
namespace {

TEST(FeatureSetCache, UpdatesAreCachedAndAppliedAtTheNextStart) {
    TempDir dir;
    auto config = test_config();
    config.cache_dir = dir.path();
    // The name is spelled out so that a change in how the cache file is named shows up at the
    // exists check.
    const auto file = dir.path() / "zanth.cache.app-1";
    {
        // The block ends the first FeatureSet before the second starts, so whatever the restarted
        // one knows must have come from the file.
        FeatureSet features(config);
        ASSERT_NE(features->policy_cache(), nullptr);
        features.update(R"({"last_id":5,"login":{"policy_id":"l","version":1,"data":{"options":)"
                        R"({"login_success_enabled":true}}}})");
        // Merged: the cache holds both sets, the features saw each as received.
        features.update(R"({"last_id":6,"patches":{"policy_id":"p"}})");
        EXPECT_EQ(features->policy_cache()->held_policies()->last_id, 6u);
        EXPECT_TRUE(features->policy_cache()->held_policies()->login.has_value());
    }
    ASSERT_TRUE(std::filesystem::exists(file));

    FeatureSet restarted(config, /*push_enablements=*/true);
    // The flag comes from the login policy of set 5 although the held set carries id 6, which
    // shows that the merge reached the disk.
    EXPECT_TRUE(restarted->enablement_hints().login_success_enabled);
    // Applying the held set sends no policy-applied event, even though it has a last_id.
    EXPECT_TRUE(restarted.take_events().empty());
    // No caller receives a list of errors from a constructor, so here they are found in the log,
    // under a prefix of their own.
    EXPECT_EQ(restarted.logged(Level::Error),
              std::vector<std::string>{"Policy parse error: Failed to decode patches policy: missing field `version`"});
    // The held set waits for the first poll.
    auto taken = restarted->new_policies()->take_all();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(std::get<policies::AppliedPolicies>(taken.results()[0]).policies.last_id, 6u);
    // Testing for empty first is needed because back() on an empty vector is undefined.
    EXPECT_TRUE(restarted.logged(Level::Debug).empty() ||
                restarted.logged(Level::Debug).back().rfind("Updating policy with", 0) != 0);
}

TEST(FeatureSetStates, SnapshotsOutliveTheirSlotAndOldStatesAreFreed) {
    FeatureSet features;
    // These three are compared again after thousands of updates to show that replacing other
    // states leaves them in place.
    const auto routes = features->routes();
    const auto metrics = features->metrics();
    const auto diagnostics = features->diagnostics();
    // The login policy has no data but still installs a reporter, which gives the loop below a
    // second kind of state to replace.
    const std::string with_rules =
        R"({"patches":{"policy_id":"p","version":1,"data":{"rules":[{"id":"r1","action":"BlockIf","destinations":{"check_starts_with":[{"method":"*","path":"/"}]},)"
        R"("ignore":[],"matches":[{"all":[{"request_size_limit":10}],"any":[]}]}]}},"login":{"policy_id":"l","version":1}})";
    features.update(with_rules);
    const auto held = features->patches();
    // Watches the same state as held without owning it, so it expires only once both the slot and
    // held have let go.
    std::weak_ptr<const states::Patches> dropped = features->patches();
    features.update(R"({"patches":{"policy_id":"p","version":2}})");
    // A reader that took the state before the update keeps it whole.
    EXPECT_TRUE(held->has_rules());
    EXPECT_FALSE(features->patches()->has_rules());

    // Only a weak reference is kept, so nothing in the test keeps this reporter alive once its
    // slot is overwritten.
    std::weak_ptr<const states::LoginFraudReporter> first_reporter = features->login_fraud_reporter();
    // Even rounds install rules and a new reporter, odd rounds replace only the patches. The very
    // first round already displaces the reporter watched above.
    for (int i = 0; i < 10000; ++i) features.update(i % 2 == 0 ? with_rules : R"({"patches":{"policy_id":"p","version":3}})");
    EXPECT_FALSE(first_reporter.lock());
    EXPECT_FALSE(dropped.expired());  // still held above
    EXPECT_EQ(features->routes(), routes);
    EXPECT_EQ(features->metrics(), metrics);
    EXPECT_EQ(features->diagnostics(), diagnostics);
    // The call itself returns a reference, hence 2 and not 1. A higher count would mean that
    // something besides the slot still holds on to the current state.
    EXPECT_EQ(features->patches().use_count(), 2);  // the slot's reference and this one
}

}  // namespace
}  // namespace zanthagent::features::testing
