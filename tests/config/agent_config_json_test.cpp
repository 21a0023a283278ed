// The log text, the value form and the short applications text of the configuration.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/model/internal/agent_config_json.h"
#include "json/untyped.h"
#include "json/writer.h"

namespace zanthagent::config::model::internal {
namespace {

// Checks how one configuration looks in each of its renderings. The helpers build a configuration
// whose secrets are distinct literals, so a plain text search shows whether a rendering hides or
// keeps them. The log text must replace secrets, while the value form and the streamed form must
// carry them in clear. The forms also differ in key order, which the tests check by comparing the
// positions of two keys in the text.
Application application(std::string id, std::string key) {
    Application a;
    a.app_id = std::move(id);
    a.api_key = "secret-api-key";
    a.hmac_key = std::move(key);
    a.max_header_size = 8192;
    a.reverse_proxy_ip_address_header = "X-Real-IP";
    a.session_identifiers = {{SessionIdType::QueryString, "sid"}};
    return a;
}

AgentConfig config() {
    AgentConfig c;
    c.agent_type = AgentType::Jvm;
    c.agent_uuid.bytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0x4c, 0xde, 0x8f, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd};
    c.agent_version = "4.5.6";
    // Only the first application is set and it gets no password_hmac_key, which is why the log
    // text is expected to show an empty "rest" list and a null password key.
    c.applications.first = application("a1", "hmac-text");
    c.endpoint_config = {"https://api", "https://input", "https://js", "https://js-api"};
    c.host_identifier = "host";
    c.log_config.dir = std::filesystem::path("/logs");
    c.log_config.level = agent::logging::Level::Warn;
    c.proxy_config.proxy_password = "proxy-secret";
    c.send_mode = SendMode::Demo;
    c.disabled_instrumentation = {"x"};
    return c;
}

TEST(ConfigLogText, SecretsRedactedLayoutIndented) {
    const std::string text = log_text(config());
    // Searching for the secret itself, not its key, proves that it appears nowhere in the text,
    // under this or another member.
    EXPECT_EQ(text.find("secret-api-key"), std::string::npos);
    EXPECT_EQ(text.find("hmac-text"), std::string::npos);
    EXPECT_EQ(text.find("proxy-secret"), std::string::npos);
    EXPECT_NE(text.find("\"api_key\": \"<REDACTED>\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"hmac_key\": \"<REDACTED>\""), std::string::npos);
    EXPECT_NE(text.find("\"proxy_password\": \"<REDACTED>\""), std::string::npos);
    // An unset key stays null instead of becoming <REDACTED>, so a reader of the log can tell a
    // missing key from a hidden one.
    EXPECT_NE(text.find("\"password_hmac_key\": null"), std::string::npos);
    EXPECT_NE(text.find("\"rest\": []"), std::string::npos);
    EXPECT_NE(text.find("\"level\": \"WARN\""), std::string::npos);
    EXPECT_NE(text.find("\"agent_uuid\": \"01234567-89ab-4cde-8f01-23456789abcd\""), std::string::npos);
    // Declaration order: enabled before dotnet_config, type before name.
    EXPECT_LT(text.find("\"enabled\""), text.find("\"dotnet_config\""));
    EXPECT_LT(text.find("\"type\": \"QueryString\""), text.find("\"name\": \"sid\""));
    // A backward search from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this prefix.
    EXPECT_EQ(text.rfind("{\n  \"agent_type\": \"Jvm\",\n  \"agent_uuid\"", 0), 0u);
    EXPECT_EQ(text.back(), '}');

    auto with_password = config();
    with_password.applications.first.password_hmac_key = "pw-key";
    EXPECT_EQ(log_text(with_password).find("pw-key"), std::string::npos);
}

TEST(ConfigValueForm, UnredactedAndKeySorted) {
    auto c = config();
    // The byte 0xff never occurs in UTF-8, so this key cannot stand in JSON as text. It is
    // expected as the hex digits 0aff, while the readable key of the first application stays as it
    // is.
    c.applications.rest = {application("a2", std::string("\x0a\xff", 2))};
    nlohmann::json holder = nlohmann::json::object();
    write_agent_config_field(holder, "config", &c);
    const std::string text = json::compact(holder["config"]);
    EXPECT_NE(text.find("\"api_key\":\"secret-api-key\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"hmac_key\":\"hmac-text\""), std::string::npos);
    EXPECT_NE(text.find("\"hmac_key\":\"0aff\""), std::string::npos);
    EXPECT_NE(text.find("\"proxy_password\":\"proxy-secret\""), std::string::npos);
    EXPECT_NE(text.find("\"send_mode\":\"Demo\""), std::string::npos);
    // Keys sort by name here, so "dotnet_config" comes before "enabled", the reverse of the log
    // text.
    EXPECT_LT(text.find("\"disabled_instrumentation\""), text.find("\"dotnet_config\""));
    EXPECT_LT(text.find("\"dotnet_config\""), text.find("\"enabled\""));
    EXPECT_LT(text.find("\"name\":\"sid\""), text.find("\"type\":\"QueryString\""));
    EXPECT_EQ(holder["config"]["policy_versions"]["appsensor"], 3);
    EXPECT_TRUE(holder["config"]["cache_dir"].is_null());
    EXPECT_EQ(holder["config"]["log_config"]["dir"], "/logs");

    // A null configuration must overwrite the object left under the same key by the first call,
    // not leave it in place.
    write_agent_config_field(holder, "config", nullptr);
    EXPECT_TRUE(holder["config"].is_null());
}

TEST(ConfigStreamedForm, DeclarationOrderUnredacted) {
    std::string text;
    json::Writer w(text);
    write_agent_config_object(w, config());
    EXPECT_EQ(text.rfind(R"({"agent_type":"Jvm","agent_uuid":"01234567-89ab-4cde-8f01-23456789abcd","agent_version":)", 0),
              0u)
        << text;
    EXPECT_NE(text.find(R"("api_key":"secret-api-key")"), std::string::npos);
    EXPECT_NE(text.find(R"("proxy_password":"proxy-secret")"), std::string::npos);
    EXPECT_LT(text.find(R"("enabled":false)"), text.find(R"("dotnet_config")"));
    // The first closing brace ends ruby_config and the second ends the whole object, so this also
    // pins ruby_config as the last member.
    EXPECT_NE(text.find(R"("ruby_config":{"enable_policy_polling":false,"enable_event_manager":false}})"),
              std::string::npos);
}

TEST(ConfigApplicationsText, OneOrMany) {
    Applications apps;
    apps.first.app_id = "a1";
    EXPECT_EQ(applications_text(apps), "application a1");
    // Once rest holds an entry the wording turns plural, and the ids follow with first ahead of
    // rest.
    apps.rest.resize(2);
    apps.rest[0].app_id = "a2";
    apps.rest[1].app_id = "a3";
    EXPECT_EQ(applications_text(apps), "applications a1, a2, a3");
}

}  // namespace
}  // namespace zanthagent::config::model::internal
