// Building the agent's configuration from the resolved document.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "config/model/internal/agent_config.h"
#include "config/model/internal/log_config_from_api.h"
#include "json/read.h"
#include "../support/recording_logger.h"

namespace zanthagent::config::model::internal {
namespace {

using agent::logging::Level;
using api::v2::ConfigApiV2;
using api::v2::ConfigApplicationApiV2;

// Turns a hand-filled configuration document into an AgentConfig and checks the outcome through
// the result, the error text or the log. The helpers give a document that builds without error,
// and each test changes just the fields it is about, so a different outcome comes from that
// change. The fixture passes the document on together with a logger that records into memory, and
// tests then search those records. Since records pile up for as long as one recorder is in use, a
// test that builds repeatedly and checks for absent messages needs a new recorder each time.
ConfigApplicationApiV2 app(std::string id, std::optional<std::string> key = std::nullopt) {
    ConfigApplicationApiV2 a;
    a.app_id = std::move(id);
    // The key derives from the id, so app("one") carries "api-one", the text that the log check in
    // MembersMovedAndCombined must not find.
    a.api_key = "api-" + a.app_id;
    a.hmac_key = std::move(key);
    a.max_header_size = 4096;
    a.reverse_proxy_ip_address_header = "X-Real-IP";
    a.session_identifiers = {{SessionIdType::Cookie, "JSESSIONID"}};
    return a;
}

ConfigApiV2 document() {
    ConfigApiV2 c;
    c.api_url = "https://api.example.test";
    c.input_url = "https://input.example.test";
    c.js_agent_url = "https://js.example.test/agent.js";
    c.js_agent_api_url = "https://js-api.example.test";
    c.applications = {app("one")};
    c.host_identifier = "host-1";
    // Needed for the document to build: logging is enabled and log_destination keeps its default,
    // which the Errors cases show to be file logging.
    c.log_dir = "/var/log/zanth";
    c.log_enabled = true;
    c.log_filename = "zanth.log";
    c.log_file_max_size_mb = 5;
    c.log_level = Level::Debug;
    c.enabled = true;
    return c;
}

struct Fixture : ::testing::Test {
    std::shared_ptr<testing::RecordingLogger> recorder = std::make_shared<testing::RecordingLogger>();
    // Members are initialised in declaration order, so recorder must stay above logger, which is
    // made from it.
    agent::logging::Logger logger = recorder;

    Result<AgentConfig, std::string> build(ConfigApiV2 c, AgentType type = AgentType::Jvm) {
        // The document arrives by value and is moved on, so a test can pass its own variable and
        // still use it unchanged afterwards.
        return AgentConfig::try_from_config_api(std::move(c), type, "1.2.3", logger, std::nullopt);
    }
    // Level, whole message and target must all match, so the same words logged at another level or
    // from another module do not count.
    bool logged(Level level, std::string_view message) const {
        for (const auto& r : recorder->records()) {
            if (r.level == level && r.message == message && r.target == "zanthagent::config::model::internal") {
                return true;
            }
        }
        return false;
    }
};

using AgentConfigBuild = Fixture;

TEST_F(AgentConfigBuild, Errors) {
    struct Case {
        const char* name;
        // A lambda without captures converts to a plain function pointer, which lets each row
        // carry its own edit of the document.
        void (*edit)(ConfigApiV2&);
        const char* error;
    };
    const Case cases[] = {
        {"file logging without directory", [](ConfigApiV2& c) { c.log_dir.reset(); },
         "Log destination is 'file' but no log directory is configured"},
        {"no applications", [](ConfigApiV2& c) { c.applications.clear(); }, "No valid apps found"},
        {"log error comes first",
         [](ConfigApiV2& c) {
             // Both faults are present at once, and the expected text shows that the log settings
             // are checked before the applications.
             c.applications.clear();
             c.log_dir.reset();
         },
         "Log destination is 'file' but no log directory is configured"},
        {"preload name without directory", [](ConfigApiV2& c) { c.preload_policy_filename = "p.json"; },
         "Preload policy filename set to p.json but no preload policy directory found"},
    };
    for (const auto& c : cases) {
        auto doc = document();
        c.edit(doc);
        auto r = build(std::move(doc));
        // Must stop the test on an unexpected success, because the next line reads the error,
        // which exists only in a failed result.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
}

TEST_F(AgentConfigBuild, LogDirectoryNeededOnlyForEnabledFileLogging) {
    auto stdout_doc = document();
    // The directory is required only when logging is enabled and goes to a file. Each of the two
    // documents here breaks one of these conditions and must build without a directory.
    stdout_doc.log_dir.reset();
    stdout_doc.log_destination = LogDestination::StdOut;
    ASSERT_TRUE(build(stdout_doc));
    auto disabled = document();
    disabled.log_dir.reset();
    disabled.log_enabled = false;
    ASSERT_TRUE(build(disabled));

    // The smaller log document takes its own route through log_config_try_from. Its error spells
    // 'File' with a capital where the full build writes 'file', so the two texts cannot be shared.
    api::v2::LogConfigApiV2 subset;
    subset.log_enabled = true;
    auto early = log_config_try_from(subset);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), "Log destination is 'File' but no log directory is configured");
    subset.log_dir = "/tmp/logs";
    subset.log_level = Level::Warn;
    auto ok = log_config_try_from(subset);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->dir, std::filesystem::path("/tmp/logs"));
    EXPECT_EQ(ok->level, Level::Warn);
}

TEST_F(AgentConfigBuild, MembersMovedAndCombined) {
    auto doc = document();
    // The first entry of the list becomes applications.first and the others go to rest in their
    // original order.
    doc.applications = {app("one"), app("two"), app("three")};
    doc.preload_policy_file_dir = "/etc/zanth";
    doc.preload_policy_filename = "policies.json";
    doc.cache_dir = "/var/cache/zanth";
    doc.demo_mode = true;
    // One flag of the document feeds two places: both python_config and ruby_config must receive
    // it.
    doc.enable_event_manager = true;
    doc.enable_policy_polling = true;
    doc.disabled_instrumentation = {"a", "b"};
    doc.disabled_class_instrumentation = {"com.x.Y"};
    doc.proxy_host = "proxy";
    doc.proxy_port = 3128;
    doc.proxy_password = "pw";
    doc.max_event_batch_size = 77;
    auto r = build(doc, AgentType::Node);
    ASSERT_TRUE(r) << r.error();
    const auto& c = *r;
    EXPECT_EQ(c.agent_type, AgentType::Node);
    EXPECT_EQ(c.agent_version, "1.2.3");
    EXPECT_EQ(c.applications.first.app_id, "one");
    ASSERT_EQ(c.applications.rest.size(), 2u);
    EXPECT_EQ(c.applications.rest[0].app_id, "two");
    EXPECT_EQ(c.applications.rest[1].app_id, "three");
    EXPECT_EQ(c.endpoint_config.js_agent_api_url, "https://js-api.example.test");
    EXPECT_EQ(c.preload_policy_file_path, std::filesystem::path("/etc/zanth/policies.json"));
    EXPECT_EQ(c.cache_dir, std::filesystem::path("/var/cache/zanth"));
    EXPECT_EQ(c.send_mode, SendMode::Demo);
    EXPECT_TRUE(c.python_config.enable_event_manager);
    EXPECT_TRUE(c.ruby_config.enable_event_manager);
    EXPECT_TRUE(c.ruby_config.enable_policy_polling);
    EXPECT_EQ(c.disabled_instrumentation, (TextHashSet{"a", "b"}));
    EXPECT_EQ(c.jvm_config.disabled_class_instrumentation, (TextHashSet{"com.x.Y"}));
    EXPECT_EQ(c.proxy_config, (ProxyConfig{"proxy", "pw", 3128, std::nullopt}));
    EXPECT_EQ(c.node_config.max_event_batch_size, 77);
    EXPECT_EQ(c.log_config.max_file_size_mb, 5);
    EXPECT_EQ(c.policy_versions, policies::PolicyVersions::default_policy_versions());
    EXPECT_EQ(c.policy_versions.appsensor, 3u);
    EXPECT_TRUE(logged(Level::Info, "Host identifier set to \"host-1\""));
    bool loaded = false;
    for (const auto& rec : recorder->records()) {
        // Skips records that are not the debug dump of the configuration. The backward search from
        // position 0 serves as a test for the prefix.
        if (rec.level != Level::Debug || rec.message.rfind("Loaded agent config: \n\n{\n", 0) != 0) continue;
        loaded = true;
        EXPECT_EQ(rec.message.back(), '\n');
        // The quotes limit the search to a complete JSON string, so the letters inside a longer
        // word would not count as the password.
        EXPECT_EQ(rec.message.find("\"pw\""), std::string::npos) << rec.message;
        EXPECT_EQ(rec.message.find("api-one"), std::string::npos);
    }
    // Without this check the test would pass when no dump was logged at all, since the checks
    // inside the loop would never run.
    EXPECT_TRUE(loaded);
}

TEST_F(AgentConfigBuild, PreloadPathEdges) {
    auto dir_only = document();
    dir_only.preload_policy_file_dir = "/etc/zanth";
    // A directory without a filename is accepted and gives no path, whereas a filename without a
    // directory is an error, as the Errors cases show.
    EXPECT_FALSE(build(dir_only)->preload_policy_file_path);
    auto absolute = document();
    absolute.preload_policy_file_dir = "/etc/zanth";
    // An absolute filename replaces the directory, as joining std::filesystem paths does on POSIX:
    // "/etc/zanth" / "/opt/p.json" gives "/opt/p.json".
    absolute.preload_policy_filename = "/opt/p.json";
    EXPECT_EQ(build(absolute)->preload_policy_file_path, std::filesystem::path("/opt/p.json"));
}

TEST_F(AgentConfigBuild, EveryBuildDrawsANewVersion4Uuid) {
    auto a = build(document());
    auto b = build(document());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->agent_uuid, b->agent_uuid);
    // The id is drawn while building, not while copying, so a copy stays recognisable as the same
    // agent.
    AgentConfig copy = *a;
    EXPECT_EQ(copy.agent_uuid, a->agent_uuid);
    auto text = a->agent_uuid.to_string();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    // The groups have 8, 4, 4, 4 and 12 digits with dashes between, so the third starts at 8+1+4+1
    // = 14 and holds the version. The fourth starts at 19, where the variant bits 10 allow only 8,
    // 9, a or b.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
}

TEST_F(AgentConfigBuild, HostIdentifierQuotedWithEscapes) {
    auto doc = document();
    // The value holds a quote, a backslash and a newline. The log must escape all three, so that
    // the message stays on one line and the end of the identifier is unmistakable.
    doc.host_identifier = "a\"b\\c\nd";
    ASSERT_TRUE(build(doc));
    EXPECT_TRUE(logged(Level::Info, R"(Host identifier set to "a\"b\\c\nd")"));
    auto none = document();
    none.host_identifier.reset();
    auto r = build(none);
    ASSERT_TRUE(r);
    // A missing identifier does not fail the build; some non-empty value must take its place.
    EXPECT_FALSE(r->host_identifier.empty());
}

TEST_F(AgentConfigBuild, HmacKeyBytes) {
    struct Case {
        AgentType type;
        std::optional<std::string> key;
        std::string bytes;
        std::string debug_tail;  // empty: no debug line
    };
    // Without a key the application id serves as the key. The Jvm rows decode hex, so "0aFf10"
    // becomes the three bytes 0a ff 10, and text that does not decode is kept as it stands. The
    // Node row keeps "0aff" as four characters. Positions count from zero. The literal before "0a"
    // is split because a hex escape would otherwise swallow the digits after it.
    const Case cases[] = {
        {AgentType::Jvm, std::nullopt, "one", ""},
        {AgentType::Python, std::nullopt, "one", ""},
        {AgentType::Jvm, "0aFf10", std::string("\x0a\xff\x10", 3), ""},
        {AgentType::Jvm, "abc", "abc", "Odd number of digits"},
        {AgentType::Jvm, "zz00", "zz00", "Invalid character 'z' at position 0"},
        {AgentType::Jvm, "0g", "0g", "Invalid character 'g' at position 1"},
        // The whole character, escaped as a debug rendering escapes it: the message keeps one line.
        {AgentType::Jvm, "\xc3\xa9" "0a", "\xc3\xa9" "0a", "Invalid character '\xc3\xa9' at position 0"},
        {AgentType::Jvm, "0\n", "0\n", "Invalid character '\\n' at position 1"},
        {AgentType::Jvm, "0a\xc2\x85", "0a\xc2\x85", "Invalid character '\\u{85}' at position 2"},
        {AgentType::Jvm, "'0", "'0", "Invalid character '\\'' at position 0"},
        {AgentType::Node, "0aff", "0aff", ""},
        {AgentType::Jvm, "", "", ""},
        {AgentType::Ruby, "", "", ""},
    };
    for (const auto& c : cases) {
        // Each row needs an empty record list, or messages of earlier rows would satisfy logged.
        // The logger must be replaced as well, because it still refers to the previous recorder.
        recorder = std::make_shared<testing::RecordingLogger>();
        logger = recorder;
        auto doc = document();
        doc.applications = {app("one", c.key)};
        auto r = build(doc, c.type);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->applications.first.hmac_key, c.bytes) << c.bytes;
        // The default message is tied to the key being absent, not to what a given key contains.
        EXPECT_EQ(logged(Level::Info, "HMAC key set to default"), !c.key) << c.bytes;
        // The reason must be part of the text because logged compares whole messages: for "abc"
        // the record has to end in "Odd number of digits".
        bool debug_logged = logged(
            Level::Debug, "Failed to decode the HMAC key as hex, will treat the key as a normal string: " + c.debug_tail);
        EXPECT_EQ(debug_logged, !c.debug_tail.empty()) << c.bytes;
    }
}

TEST(AgentTypeNames, DisplayAndJson) {
    // Display names and JSON names are separate spellings. Dotnet shows as ".NetAgent", while JSON
    // takes the variant name and minds its case, so "Jvm" is a listed variant and "jvm" is
    // refused.
    EXPECT_EQ(display(AgentType::Jvm), "JVMAgent");
    EXPECT_EQ(display(AgentType::Dotnet), ".NetAgent");
    EXPECT_EQ(display(AgentType::Apache), "apacheAgent");
    EXPECT_EQ(json::from_value<AgentType>(nlohmann::json("DotnetCore")).value(), AgentType::DotnetCore);
    auto bad = json::from_value<AgentType>(nlohmann::json("jvm"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(),
              "unknown variant `jvm`, expected one of `Apache`, `Dotnet`, `DotnetCore`, `Iis`, `Jvm`, `Nginx`, `Node`, "
              "`Python`, `Ruby`");
}

}  // namespace
}  // namespace zanthagent::config::model::internal
