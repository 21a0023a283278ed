// JSON forms, sanitising and loggable copies of the event records sent through the event interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "events/appconfig.h"
#include "events/appsensor.h"
#include "events/command_injection_event.h"
#include "events/file_access.h"
#include "events/login_fraud_event.h"
#include "events/redirect.h"
#include "events/serveragentdetails.h"
#include "json/read.h"
#include "json/untyped.h"

namespace zanthagent::events {
namespace {

using features::file_access::DirectoryClassification;
using features::file_access::FileAccessModeInternal;

// Checks the event records that share the Event interface: their JSON, what sanitize changes, and
// the copy made for logging. text_of runs both output forms of an event and requires them to
// agree, so a test that compares its result covers to_json and to_value together. Sanitising
// hashes a session id with kKey, which kSessHash repeats for the session "sess" used throughout.
// The file events also need real files, which the FileEvents fixture creates and removes.
constexpr std::string_view kKey = "key";
// hmac_str("sess", "key")
const std::string kSessHash = sanitizer::hmac_str("sess", kKey);

// The compact text of an event; both forms must describe the same document.
std::string text_of(const Event& event) {
    auto text = event.to_json();
    EXPECT_TRUE(text) << text.error();
    // EXPECT_TRUE does not end the function, so this return keeps the code below from reading a
    // text that is not there.
    if (!text) return {};
    auto value = event.to_value();
    EXPECT_TRUE(value) << value.error();
    auto parsed = json::parse(*text);
    EXPECT_TRUE(parsed) << *text;
    if (value && parsed) {
        // The two forms order their keys differently, so the text is parsed and both sides are
        // compared in compact form.
        EXPECT_EQ(json::compact(*value), json::compact(*parsed)) << *text;
    }
    return *text;
}

// payload is a shortened form of full_payload, so a test can tell which of the two was written.
// The session is "sess" to fit kSessHash.
appsensor::AppSensorEvent full_appsensor_event() {
    appsensor::AppSensorEvent e;
    e.dp = "sqli";
    e.m = "POST";
    e.param = "q";
    e.uri = "/search?q=";
    e.full_uri = "/search?q=1%27%20or";
    e.remote_addr = "10.0.0.1";
    e.rid = "r1";
    e.cnt = 1;
    e.payload = "1' or";
    e.full_payload = "1' or 1=1 --";
    e.sid = "sess";
    e.uid = "alice";
    e.pattern = "p-7";
    appsensor::AppSensorEventMeta meta;
    meta.l = "query";
    meta.h = std::vector<appsensor::Header>{{"Host", "x"}};
    // One header in h and one in summary, so the count agrees with the lists.
    meta.num_headers = 2;
    meta.summary = std::vector<appsensor::HeaderSize>{{"Cookie", 10}};
    e.meta = meta;
    return e;
}

TEST(AppSensorEvent, JsonFormWithMethodAlwaysPresent) {
    appsensor::AppSensorEvent bare;
    bare.dp = "uaempty";
    // m is written as null when unset, while the other unset members are left out.
    EXPECT_EQ(text_of(bare), R"({"event_type":"as","dp":"uaempty","m":null})");

    // full_payload is set in the sample but must not appear in this text; only the loggable copy
    // shows it.
    EXPECT_EQ(text_of(full_appsensor_event()),
              R"({"event_type":"as","dp":"sqli","m":"POST","param":"q","uri":"/search?q=",)"
              R"("full_uri":"/search?q=1%27%20or","remote_addr":"10.0.0.1","rid":"r1","cnt":1,"payload":"1' or",)"
              R"("sid":"sess","uid":"alice","pattern":"p-7","meta":{"l":"query","h":[{"n":"Host","v":"x"}],)"
              R"("num_headers":2,"summary":[{"n":"Cookie","s":10}]}})");

    appsensor::AppSensorEvent rows;
    rows.dp = "dbrows";
    // emplace creates the meta record, which is unset at first. The members are assigned in a
    // different order from the expected text, which shows that the output follows a fixed order.
    rows.meta.emplace().rows = 5000;
    rows.meta->code = 200;
    rows.meta->sz = 7;
    rows.meta->jpath = "$.a";
    EXPECT_EQ(text_of(rows),
              R"({"event_type":"as","dp":"dbrows","m":null,"meta":{"jpath":"$.a","sz":7,"code":200,"rows":5000}})");
}

TEST(AppSensorEvent, ValueFormListsKeysSorted) {
    auto value = full_appsensor_event().to_value();
    ASSERT_TRUE(value);
    // Sorted keys put event_type third here. Only the text form starts with it.
    EXPECT_TRUE(json::compact(*value).starts_with(R"({"cnt":1,"dp":"sqli","event_type":"as","full_uri":)"));
}

TEST(AppSensorEvent, LoggableCopyShowsTheFullPayload) {
    appsensor::AppSensorEvent without = full_appsensor_event();
    // Without a full payload there is nothing to add to the log, and the null pointer says so.
    // Callers must test for it.
    without.full_payload.reset();
    EXPECT_EQ(without.to_loggable(), nullptr);

    const auto event = full_appsensor_event();
    auto loggable = event.to_loggable();
    ASSERT_NE(loggable, nullptr);
    // Starting from the event's own value and changing one key shows that the copy differs in the
    // payload and nowhere else.
    auto expected = *event.to_value();
    expected["payload"] = "1' or 1=1 --";
    EXPECT_EQ(*loggable->to_value(), expected);
    EXPECT_EQ(event.payload, "1' or");  // the event itself is unchanged
}

// The raw query in full_uri stays as it is, unlike in the redirect and file events, where sanitize
// removes the query values.
TEST(AppSensorEvent, SanitiseHashesOnlyTheSession) {
    auto event = full_appsensor_event();
    event.sanitize(kKey);
    EXPECT_EQ(event.sid, kSessHash);
    EXPECT_EQ(event.full_uri, "/search?q=1%27%20or");  // reported raw when the policy asks for it
    EXPECT_EQ(event.uri, "/search?q=");
    EXPECT_EQ(event.uid, "alice");
}

TEST(HTTPRedirectEvent, ConstructionJsonFormAndSanitising) {
    redirect::HTTPRedirectEvent bare("GET", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt);
    // The status code is a plain number and is written as 0 when none was given, whereas unset
    // optional members are left out.
    EXPECT_EQ(text_of(bare), R"({"event_type":"redirect","method":"GET","status_code":0})");

    // A plain struct with the members the constructor reads: full_uri becomes from, route_id
    // becomes rid and session_id becomes sid.
    struct Request {
        std::string method = "POST";
        std::optional<std::string> remote_addr = "1.2.3.4";
        std::optional<std::string> full_uri = "/login?next=/home&t=1";
        std::optional<std::string> route_id = "r";
        std::optional<std::string> session_id = "sess";
    };
    redirect::HTTPRedirectEvent event(Request{}, "https://evil.example/?a=1", "local.example", 302);
    EXPECT_EQ(event.debug_text(),
              R"(HTTPRedirectEvent { event_type: "redirect", to: Some("https://evil.example/?a=1"), )"
              R"(from: Some("/login?next=/home&t=1"), from_domain: Some("local.example"), remote_addr: Some("1.2.3.4"), )"
              R"(method: Some("POST"), rid: Some("r"), sid: Some("sess"), status_code: 302 })");
    // The query values go from the request's own address, so /login?next=/home&t=1 becomes
    // /login?next=&t=. The target in to keeps its query.
    event.sanitize(kKey);
    EXPECT_EQ(text_of(event),
              R"({"event_type":"redirect","to":"https://evil.example/?a=1","from":"/login?next=&t=",)"
              R"("from_domain":"local.example","remote_addr":"1.2.3.4","method":"POST","rid":"r","sid":")" +
                  kSessHash + R"(","status_code":302})");

    Request blank_session;
    // A blank session is dropped and not hashed. Its hash would look like that of a real session
    // and be the same for all requests with that blank.
    blank_session.session_id = "  ";
    redirect::HTTPRedirectEvent blank(blank_session, std::nullopt, std::nullopt, std::nullopt);
    blank.sanitize(kKey);
    EXPECT_FALSE(blank.sid);
}

TEST(AppConfigSettingEvent, ValueAsTextPerKind) {
    using agent::logging::Level;
    // The row with a string literal guards the choice of constructor: a literal converts to bool
    // more readily than to std::string, and the value would then read "true". The number is given
    // as std::uint64_t so that it fits one kind exactly.
    const std::pair<appconfig::AppConfigSettingEvent, const char*> cases[] = {
        {{"allow_payloads", true}, "true"},
        {{"reverse_proxy", false}, "false"},
        {{"max_header_size", std::uint64_t{8192}}, "8192"},
        {{"logging_level", Level::Debug}, "DEBUG"},
        {{"logging_level", Level::Error}, "ERROR"},
        {{"reverse_proxy_ip_address_header", "X-Forwarded-For"}, "X-Forwarded-For"},
        {{"reverse_proxy_ip_address_header", std::string()}, ""},
    };
    for (const auto& [event, value] : cases) EXPECT_EQ(event.value, value) << event.name;

    // This event holds no session and no address, so the text after sanitize is the same as
    // before.
    appconfig::AppConfigSettingEvent event("allow_payloads", true);
    event.sanitize(kKey);
    EXPECT_EQ(text_of(event),
              R"({"event_type":"app_config_setting","package":"zanth","section":"config","name":"allow_payloads",)"
              R"("value":"true"})");
    // prefix is optional: absent from the text above, and written last once it is set.
    event.prefix = "p";
    EXPECT_TRUE(text_of(event).ends_with(R"("value":"true","prefix":"p"})"));
}

// Gives each test its own directory with one existing file. The process id and the test name in
// the path keep runs side by side from sharing files.
class FileEvents : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("events_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        existing_ = dir_ / "present.txt";
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the test starts.
        std::ofstream(existing_) << "x";
    }
    // Runs after failed assertions too. remove_all deletes symbolic links themselves and does not
    // follow them.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Only the path varies between tests. The constructor itself looks up whether the file exists,
    // so the file or link must be in place before this call.
    file_access::LFIEvent lfi(std::filesystem::path path) const {
        return file_access::LFIEvent("10.0.0.2", "r9", "sess", "bob", "/f?name=", "/f?name=etc", "get", true, "rule-1",
                                     std::move(path), FileAccessModeInternal::Write, DirectoryClassification::Zanth,
                                     "conf");
    }

    std::filesystem::path dir_;
    std::filesystem::path existing_;
};

TEST_F(FileEvents, LfiJsonFormProbesExistence) {
    auto present = lfi(existing_);
    EXPECT_TRUE(present.file_exists);
    EXPECT_EQ(text_of(present),
              R"({"event_type":"lfi","remote_addr":"10.0.0.2","rid":"r9","sid":"sess","uid":"bob","uri":"/f?name=",)"
              R"("full_uri":"/f?name=etc","m":"get","blocked":true,"rule_id":"rule-1","file_path":")" +
                  existing_.string() +
                  R"(","mode":"Write","dir_type":"Zanth","file_type":"conf","path_style":"Unix","file_exists":true})");

    EXPECT_FALSE(lfi(dir_ / "missing").file_exists);
    // A path that goes on below a regular file makes the lookup fail in another way than a missing
    // name. It must give false and not throw, and so must the empty path.
    EXPECT_FALSE(lfi(existing_ / "below-a-file").file_exists);
    EXPECT_FALSE(lfi("").file_exists);
    std::filesystem::create_symlink(dir_ / "missing", dir_ / "dangling");
    // The check follows links: a link counts as existing only if its target does, so the dangling
    // one gives false and the one to present.txt gives true.
    EXPECT_FALSE(lfi(dir_ / "dangling").file_exists);
    std::filesystem::create_symlink(existing_, dir_ / "link");
    EXPECT_TRUE(lfi(dir_ / "link").file_exists);
}

TEST_F(FileEvents, LfiSanitisingHashesSessionAndStripsQueries) {
    auto event = lfi(existing_);
    event.sanitize(kKey);
    EXPECT_EQ(event.sid, kSessHash);
    // The parameter name stays and its value goes. uri has no value to begin with and comes out
    // unchanged.
    EXPECT_EQ(event.full_uri, "/f?name=");
    EXPECT_EQ(event.uri, "/f?name=");
    EXPECT_EQ(event.remote_addr, "10.0.0.2");
}

TEST_F(FileEvents, PathsThatAreNotUtf8) {
    // Three faulty places: a byte that cannot occur in UTF-8, a lead byte followed by an ordinary
    // character, and a sequence cut off at the end.
    const std::string bad_name = "a\xff\xc3(b\xe2\x82";
    auto bad = lfi(dir_ / bad_name);
    // A success is turned into an empty string here, so it fails the comparison instead of reading
    // an error that does not exist.
    for (auto result : {bad.to_json().ok() ? std::string() : bad.to_json().error(),
                        bad.to_value().ok() ? std::string() : bad.to_value().error()}) {
        EXPECT_EQ(result, "path contains invalid UTF-8 characters");
    }

    file_access::LFIPathDiscoveryEvent discovered(FileAccessModeInternal::Read, dir_, bad_name,
                                                  DirectoryClassification::Temp);
    discovered.sanitize(kKey);
    // The file name is repaired where a full path is refused: each of the three faulty places
    // becomes one replacement character, even the cut-off sequence of two bytes, and "a" and "(b"
    // survive.
    EXPECT_EQ(text_of(discovered), R"({"event_type":"lfi_path_discovery","mode":"Read","directory":")" +
                                       dir_.string() +
                                       "\",\"file_name\":\"a\xEF\xBF\xBD\xEF\xBF\xBD(b\xEF\xBF\xBD\","
                                       R"("path_style":"Unix","dir_type":"Temp"})");

    // The directory follows the strict rule of the full path. The valid file name does not help,
    // and the whole event fails.
    file_access::LFIPathDiscoveryEvent bad_dir(FileAccessModeInternal::Write, dir_ / bad_name, "ok",
                                               DirectoryClassification::Unknown);
    ASSERT_FALSE(bad_dir.to_value());
    EXPECT_EQ(bad_dir.to_value().error(), "path contains invalid UTF-8 characters");
}

TEST(LoginFraudEvent, JsonFormAndSanitising) {
    login_fraud_event::LoginFraudEvent failure;
    failure.event_name = "login-failure";
    // Only the type and the event name are written; unset members are left out and not set to
    // null.
    EXPECT_EQ(text_of(failure), R"({"event_type":"login","event_name":"login-failure"})");

    login_fraud_event::LoginFraudEvent success;
    success.event_name = "login-success";
    success.user_agent = "UA";
    success.remote_addr = "::1";
    success.header_keys = std::vector<std::string>{"Host", "Cookie"};
    success.session = "sess";
    success.user_id = "u";
    // false has to appear in the text, since it says something other than an unset member.
    success.user_valid = false;
    success.document_uri = "/login?user=bob";
    success.referrer = "https://r.example/?from=mail";
    success.password_id = "pw";
    // Changes the session and the query values of both addresses. The user id, password id, remote
    // address and header names come out as they went in.
    success.sanitize(kKey);
    EXPECT_EQ(text_of(success),
              R"({"event_type":"login","event_name":"login-success","user_agent":"UA","remote_addr":"::1",)"
              R"("header_keys":["Host","Cookie"],"session":")" +
                  kSessHash +
                  R"(","user_id":"u","user_valid":false,"document_uri":"/login?user=",)"
                  R"("referrer":"https://r.example/?from=","password_id":"pw"})");

    login_fraud_event::LoginFraudEvent blank;
    blank.event_name = "login-failure";
    // A tab counts as blank just like spaces, so the session is removed.
    blank.session = "\t";
    blank.sanitize(kKey);
    EXPECT_FALSE(blank.session);
}

TEST(CommandInjectionEvent, JsonFormAndSanitising) {
    command_injection_event::CommandInjectionEvent bare;
    // The two lists and the flag have no unset state and are written even when empty or false.
    EXPECT_EQ(text_of(bare), R"({"event_type":"cmdi","commands":[],"blocked":false,"matches":[]})");

    command_injection_event::CommandInjectionEvent event;
    event.commands = {{"ls", 2}, {"rm", 0}};
    event.blocked = true;
    // The second match has no command, so its object holds the rule id alone.
    event.matches = {{"r1", "rm"}, {"r2", std::nullopt}};
    event.remote_addr = "a";
    event.rid = "b";
    event.sid = "sess";
    event.uid = "c";
    event.uri = "/run?cmd=rm%20-rf";
    event.m = "post";
    event.full_commandline = "ls -l /; rm";
    // The query value in uri is removed, but the command line, arguments included, is kept in
    // full.
    event.sanitize(kKey);
    EXPECT_EQ(text_of(event),
              R"({"event_type":"cmdi","commands":[{"command":"ls","arg_count":2},{"command":"rm","arg_count":0}],)"
              R"("blocked":true,"matches":[{"rule_id":"r1","command":"rm"},{"rule_id":"r2"}],"remote_addr":"a",)"
              R"("rid":"b","sid":")" +
                  kSessHash + R"(","uid":"c","uri":"/run?cmd=","m":"post","full_commandline":"ls -l /; rm"})");
    // The raw session must not be left in any field, not only in sid.
    EXPECT_EQ(text_of(event).find("sess"), std::string::npos);

    command_injection_event::CommandInjectionEvent blank;
    blank.sid = " ";
    blank.sanitize(kKey);
    EXPECT_FALSE(blank.sid);
}

TEST(Events, ThroughTheInterfaceEventTypeComesFirst) {
    // The order has to match the types array below, because events and names are paired by index.
    std::vector<EventPtr> events;
    events.push_back(std::make_unique<appsensor::AppSensorEvent>(full_appsensor_event()));
    events.push_back(std::make_unique<redirect::HTTPRedirectEvent>());
    events.push_back(std::make_unique<appconfig::AppConfigSettingEvent>("a", true));
    events.push_back(std::make_unique<file_access::LFIEvent>());
    events.push_back(std::make_unique<file_access::LFIPathDiscoveryEvent>());
    events.push_back(std::make_unique<login_fraud_event::LoginFraudEvent>());
    events.push_back(std::make_unique<command_injection_event::CommandInjectionEvent>());
    events.push_back(std::make_unique<serveragentdetails::ServerAgentDetailsEvent>());
    const char* types[] = {"as", "redirect", "app_config_setting", "lfi", "lfi_path_discovery", "login", "cmdi",
                           "server_agent_details"};
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Most of these events are empty, so this also checks that sanitize copes with unset
        // members.
        events[i]->sanitize(kKey);
        EXPECT_EQ(text_of(*events[i]).rfind(std::string(R"({"event_type":")") + types[i] + "\"", 0), 0u) << types[i];
        // The first event is the full sample, the only one here with a full payload, and is left
        // out because it does return a loggable copy.
        if (i > 0) {
            EXPECT_EQ(events[i]->to_loggable(), nullptr) << types[i];
        }
    }
    EXPECT_EQ(text_of(*events.back()), R"({"event_type":"server_agent_details"})");
}

}  // namespace
}  // namespace zanthagent::events
