// The login export with a live agent: "login" policies applied through update_policies, the
// answers of login_fraud_apply, and the "login" events that reach the loopback service. Passwords
// become keyed digests and appear nowhere else: not in events, answers or the log.
#include <string>
#include <string_view>
#include <vector>

#include "service_fixture.h"

namespace zanthagent::testing {
namespace {

// HMAC-SHA256 under the configured password key "pw-key", in hex, of:
constexpr std::string_view kAliceDigest = "c84c93855ec6f84cb1a26eb409802ff8546f939ef3cb44c9dd2aed5495211f30";  // "app-1:hunter2:alice"
// The password is the same as Alice's but the digest differs, because the user id is part of the
// message.
constexpr std::string_view kNoUserDigest = "eca5caf66ba97ac7120657be266a3d893dcd0333c98f436fc81b36f17d0251ad";  // "app-1:hunter2:"
// Belongs to the login sent in positional form.
constexpr std::string_view kBobDigest = "459a68f13a4eb8cc4cc34c4bdc4aaf90bef3f4323ec184c5f2fab284d87a4dc6";  // "app-1:pw:bob"
// The spaces around the password are part of the message; a digest of the trimmed password would
// not match.
constexpr std::string_view kCarolDigest = "ee08e4298e98daae1bfe1e0fd6ae4697c8af4d22e5966008cec81548bb620ef4";  // "app-1: s3cret :carol"
// HMAC-SHA256 of "sess-1" under the test configuration's key "app-1", first 16 bytes in hex.
constexpr std::string_view kHashedSession = "44eaa8d31f5f923b23dfc01e82b1bdf3";

// The options go in unquoted, so they must be a complete JSON object. The three closing braces end
// data, login and the outer object.
std::string login_policy(int version, std::string_view options) {
    return R"({"login":{"policy_id":"lp","version":)" + std::to_string(version) + R"(,"data":{"options":)" +
           std::string(options) + "}}}";
}

class LoginExportsTest : public ServiceExportsTest {
protected:
    void SetUp() override {
        // The digests above hold only for this password key and for the app id "app-1", which the
        // fixture supplies. Changing either means computing them again.
        start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}, {"password_hmac_key", "pw-key"}});
    }

    Answer login(std::string_view doc) const { return agent_call("login_fraud_apply", doc); }

    // Nothing the service received and nothing logged holds any of the passwords.
    void expect_no_password_anywhere() {
        // Sees only the requests that have arrived by now, so a test that expects events must wait
        // for them before it calls this.
        for (const auto& r : service_.requests()) {
            // "pw" is sought with its quotes, as a whole JSON string, because two bare letters can
            // occur inside other text.
            for (const char* secret : {"hunter2", "s3cret", "\"pw\"", "123456789"}) {
                EXPECT_EQ(r.body.find(secret), std::string::npos) << secret << " in " << r.body;
            }
        }
        // The result is dropped: the call is here for its effect on log_, which the loop below
        // reads.
        logged("");
        for (const char* secret : {"hunter2", "s3cret", "123456789"}) {
            EXPECT_EQ(log_.find(secret), std::string::npos) << secret << " in the log";
        }
    }
};

TEST_F(LoginExportsTest, ReportedLoginsArePostedWithPasswordDigests) {
    // Must come before the first policy is applied. It creates no event, so it has no entry in the
    // expected list further down.
    EXPECT_EQ(login(R"({"event_name":"Failure","password":"hunter2"})"), answered(R"({"events_created":0})"))
        << "no login policy yet";
    const auto applied = apply_policies(login_policy(1, R"({"login_failed_enabled":true,"login_success_enabled":true,
                                                            "session_hijacking_enabled":false})"));
    EXPECT_EQ(applied["enablements"]["login_failed_enabled"], true);
    EXPECT_EQ(applied["enablements"]["login_success_enabled"], true);
    // Expected true although the policy sets session_hijacking_enabled to false, so this
    // enablement is no copy of that option.
    EXPECT_EQ(applied["enablements"]["session_hijacking"], true);

    // Each row pairs a login with its event. Fields change name on the way, such as full_uri to
    // document_uri, and query values are removed: "/start?x=1&y" becomes "/start?x=&y=". An
    // unknown field is ignored, and null fields or a blank session_id leave no trace in the event.
    const struct {
        std::string_view login;
        std::string_view event;
    } rows[] = {
        {R"({"event_name":"Failure","user_agent":"ua","remote_address":"127.0.0.2","header_keys":["Host","Cookie"],
            "session_id":"sess-1","user_id":"alice","password":"hunter2","user_valid":true,
            "full_uri":"/login?next=/home","referrer":"/start?x=1&y","unknown":0})",
         R"({"event_type":"login","event_name":"login-failure","user_agent":"ua","remote_addr":"127.0.0.2",
            "header_keys":["Host","Cookie"],"session":"@SESSION@","user_id":"alice","user_valid":true,
            "document_uri":"/login?next=","referrer":"/start?x=&y=","password_id":"@ALICE@"})"},
        // Without a user the message ends with the second colon.
        {R"({"event_name":"Failure","password":"hunter2"})",
         R"({"event_type":"login","event_name":"login-failure","password_id":"@NOUSER@"})"},
        // The password is taken as it is, white space included.
        {R"({"event_name":"Failure","password":" s3cret ","user_id":"carol"})",
         R"({"event_type":"login","event_name":"login-failure","user_id":"carol","password_id":"@CAROL@"})"},
        // A blank password gives no digest; the login is still reported.
        {R"({"event_name":"Failure","password":"   ","user_id":"dave"})",
         R"({"event_type":"login","event_name":"login-failure","user_id":"dave"})"},
        // A success never carries a digest.
        {R"({"event_name":"Success","password":"hunter2","user_id":"alice","session_id":" "})",
         R"({"event_type":"login","event_name":"login-success","user_id":"alice"})"},
        {R"({"event_name":"Success"})", R"({"event_type":"login","event_name":"login-success"})"},
        // The positional form.
        {R"(["Failure",null,null,null,null,"bob","pw",false,null,null])",
         R"({"event_type":"login","event_name":"login-failure","user_id":"bob","user_valid":false,"password_id":"@BOB@"})"},
    };
    std::vector<nlohmann::json> expected;
    for (const auto& row : rows) {
        // The answer counts the events created, not those delivered; delivery is checked once,
        // after the loop.
        EXPECT_EQ(login(row.login), answered(R"({"events_created":1})")) << row.login;
        std::string event(row.event);
        // The marks stand for digests that a raw string cannot take from the constants. A mark
        // that is absent is skipped, and only its first occurrence is replaced, so an event may
        // hold each mark once.
        for (auto [mark, value] : {std::pair{"@SESSION@", kHashedSession}, std::pair{"@ALICE@", kAliceDigest},
                                   std::pair{"@NOUSER@", kNoUserDigest}, std::pair{"@CAROL@", kCarolDigest},
                                   std::pair{"@BOB@", kBobDigest}}) {
            if (auto at = event.find(mark); at != std::string::npos) event.replace(at, std::string_view(mark).size(), value);
        }
        // Comparing parsed JSON makes the order of the fields irrelevant.
        expected.push_back(nlohmann::json::parse(event));
    }
    // The vectors are compared element by element, so the events must arrive in the order of the
    // logins.
    EXPECT_EQ(wait_for_posted("login", expected.size()), expected);
    EXPECT_TRUE(logged("zanthagent::features::login_fraud|Sending null login event!"));
    EXPECT_TRUE(logged("zanthagent::features::login_fraud|Sending Login event login-failure to eventsender"));
    expect_no_password_anywhere();
}

TEST_F(LoginExportsTest, PolicyOptionsChooseWhichLoginsAreReported) {
    // Each row sends one failure and one success under the same options. The last shows that
    // session hijacking alone reports neither.
    const struct {
        std::string_view options;
        int failure_events;
        int success_events;
    } rows[] = {
        {R"({"login_failed_enabled":false,"login_success_enabled":true,"session_hijacking_enabled":false})", 0, 1},
        {R"({"login_failed_enabled":true,"login_success_enabled":false,"session_hijacking_enabled":false})", 1, 0},
        {R"({"login_failed_enabled":false,"login_success_enabled":false,"session_hijacking_enabled":true})", 0, 0},
    };
    int version = 1;
    std::size_t posted = 0;
    for (const auto& row : rows) {
        // The version rises with each row, so every policy is newer than the one it replaces.
        apply_policies(login_policy(version++, row.options));
        EXPECT_EQ(login(R"({"event_name":"Failure","password":"hunter2"})"),
                  answered(R"({"events_created":)" + std::to_string(row.failure_events) + "}"))
            << row.options;
        EXPECT_EQ(login(R"({"event_name":"Success"})"),
                  answered(R"({"events_created":)" + std::to_string(row.success_events) + "}"))
            << row.options;
        // Adds up to 2 over the rows: 0+1, 1+0 and 0+0.
        posted += static_cast<std::size_t>(row.failure_events + row.success_events);
    }
    // A policy without options reports nothing, but does replace the reporter.
    const auto applied = apply_policies(R"({"login":{"policy_id":"lp","version":9}})");
    // Without options both enablements turn false. That includes session_hijacking, which the
    // first test sees as true with its option off.
    EXPECT_EQ(applied["enablements"]["login_failed_enabled"], false);
    EXPECT_EQ(applied["enablements"]["session_hijacking"], false);
    EXPECT_EQ(login(R"({"event_name":"Failure","password":"hunter2"})"), answered(R"({"events_created":0})"));
    EXPECT_TRUE(logged("Login failure does not need to be reported"));

    // Waits for the two events of the first two rows. The login under the policy without options
    // adds none, so the total is unchanged.
    EXPECT_EQ(wait_for_posted("login", posted).size(), posted);
    expect_no_password_anywhere();
}

TEST_F(LoginExportsTest, UnreadableLoginsAnswerTheirErrorWithoutThePassword) {
    // Both kinds of login are enabled, so an answer of zero events below comes from the unreadable
    // input and not from the policy.
    apply_policies(login_policy(1, R"({"login_failed_enabled":true,"login_success_enabled":true,
                                       "session_hijacking_enabled":false})"));
    // Columns count from 1. In the fourth row "Failure" ends at column 23, the comma is 24 and the
    // key with its quotes ends at 34, so 35 is the colon before the password. The error names the
    // type found there, "number" or "sequence", and not the value. Variant names are
    // case-sensitive: "failure" is refused.
    const struct {
        std::string_view login;
        std::string_view error;
    } rows[] = {
        {"{}", "missing field `event_name` at line 1 column 2"},
        {R"({"event_name":"failure"})", "unknown variant `failure`, expected `Success` or `Failure` at line 1 column 23"},
        {R"(["Success"])", "invalid length 1, expected struct LoginInfo with 10 elements at line 1 column 11"},
        {R"({"event_name":"Failure","password":123456789})", "invalid type: number, expected a string at line 1 column 35"},
        {R"({"event_name":"Failure","password":["hunter2"]})", "invalid type: sequence, expected a string at line 1 column 35"},
    };
    for (const auto& row : rows) {
        // The answer keeps its usual shape on an error: events_created is still there, as 0, and
        // the message stands beside it.
        EXPECT_EQ(login(row.login), answered(R"({"events_created":0,"error":"Failed to parse LoginInfo from slice: )" +
                                             std::string(row.error) + "\"}"))
            << row.login;
    }
    // The rejected passwords are the point here: neither the parse errors nor the log may repeat
    // them.
    expect_no_password_anywhere();
}

// Without a password key a failed login is reported without a digest.
class LoginWithoutPasswordKeyTest : public ServiceExportsTest {};

TEST_F(LoginWithoutPasswordKeyTest, FailuresCarryNoDigest) {
    // The same settings as in LoginExportsTest except for password_hmac_key, so the missing digest
    // can only come from the missing key.
    start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}});
    apply_policies(login_policy(1, R"({"login_failed_enabled":true,"login_success_enabled":false,
                                       "session_hijacking_enabled":false})"));
    EXPECT_EQ(agent_call("login_fraud_apply", R"({"event_name":"Failure","password":"hunter2","user_id":"alice"})"),
              answered(R"({"events_created":1})"));
    // The user id still arrives, so the login is reported in full apart from password_id, which is
    // left out and not sent empty or null.
    EXPECT_EQ(wait_for_posted("login", 1),
              std::vector<nlohmann::json>{nlohmann::json::parse(
                  R"({"event_type":"login","event_name":"login-failure","user_id":"alice"})")});
}

}  // namespace
}  // namespace zanthagent::testing
