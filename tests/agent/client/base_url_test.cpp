#include "agent/client/base_url.h"

#include <gtest/gtest.h>

#include "agent/client/status.h"

namespace zanthagent::agent::client {
namespace {

TEST(ParseBaseUrl, KeepsOnlyTheOrigin) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://svc.example.com:443/api/v1?x=1#f", "https://svc.example.com/"},
        {"https://svc.example.com:8443/api/v1?x=1", "https://svc.example.com:8443/"},
        {"HTTP://User:Secret@Svc.Example.COM:80/a", "http://svc.example.com/"},
        {"http://127.0.0.1:38080", "http://127.0.0.1:38080/"},
        {"http://127.1:8080/", "http://127.0.0.1:8080/"},
        {"https://[::1]:9443/x", "https://[::1]:9443/"},
        {"  https://svc.example.com/\n", "https://svc.example.com/"},
        {"https:svc.example.com/path", "https://svc.example.com/"},
        {"wss://svc.example.com:443", "wss://svc.example.com/"},
        // International names in their ASCII form, IPv6 literals in their canonical one.
        {"http://b\xc3\xbc" "cher.invalid/api/v1", "http://xn--bcher-kva.invalid/"},
        {"https://B\xc3\x9c" "CHER.invalid\xe3\x80\x82" "example", "https://xn--bcher-kva.invalid.example/"},
        {"https://[0:0:0:0:0:0:0:1]:9443", "https://[::1]:9443/"},
        {"https://[::FFFF:127.0.0.1]", "https://[::ffff:7f00:1]/"},
    };
    for (const auto& [text, reduced] : cases) {
        SCOPED_TRACE(text);
        const auto url = parse_base_url(text);
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(url->as_str(), reduced);
    }
}

TEST(ParseBaseUrl, RefusesWhatHasNoOrigin) {
    const std::pair<const char*, const char*> cases[] = {
        {"not a url", "Failed to parse url: relative URL without a base"},
        {"/api/v1", "Failed to parse url: relative URL without a base"},
        {"", "Failed to parse url: relative URL without a base"},
        {"file:///etc/passwd", "Failed to parse url: relative URL without a base"},
        {"mailto:ops@example.com", "Failed to parse url: relative URL without a base"},
        {"https://", "Failed to parse url: empty host"},
        {"https://svc.example.com:99999", "Failed to parse url: invalid port number"},
        {"https://svc.example.com:8x", "Failed to parse url: invalid port number"},
        {"https://bad host.example.com", "Failed to parse url: invalid domain character"},
        {"https://[::1", "Failed to parse url: invalid IPv6 address"},
        {"http://256.1.1.1", "Failed to parse url: invalid IPv4 address"},
        {"http://[1:2:3]:8080/x", "Failed to parse url: invalid IPv6 address"},
        {"http://[::1::2]/", "Failed to parse url: invalid IPv6 address"},
        {"http://[fe80::1%25eth0]/", "Failed to parse url: invalid IPv6 address"},
        {"http://%ff.example", "Failed to parse url: invalid international domain name"},
        {"http://xn--a\xe2\x80\x8d.example", "Failed to parse url: invalid international domain name"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        const auto url = parse_base_url(text);
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error(), message);
    }
}

TEST(BaseUrl, JoinsAbsolutePathsWithEncodingAndDotSegments) {
    const auto base = parse_base_url("https://svc.example.com:8443/ignored/path").value();
    const std::pair<const char*, const char*> cases[] = {
        {"/agents/api/v1/apps/a1/policies/latest?type=appsensor:v3&last_id=0",
         "https://svc.example.com:8443/agents/api/v1/apps/a1/policies/latest?type=appsensor:v3&last_id=0"},
        {"/a b/{c}?q=x y'#frag", "https://svc.example.com:8443/a%20b/%7Bc%7D?q=x%20y%27"},
        {"/api/v1/app/../../x/./y", "https://svc.example.com:8443/api/x/y"},
        {"/a/../../../x/.", "https://svc.example.com:8443/x/"},
        {"/a/%2E%2e/b", "https://svc.example.com:8443/b"},
    };
    for (const auto& [path, url] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(base.join(path), url);
    }
}

class App final : public EndpointBuilder {
public:
    App(BaseUrl base, std::string id) : base_(std::move(base)), id_(std::move(id)) {}
    const BaseUrl& base_url() const override { return base_; }
    const std::string& app_id() const override { return id_; }

private:
    BaseUrl base_;
    std::string id_;
};

TEST(EndpointBuilder, PutsTheApplicationPathOnTheBase) {
    const App app(parse_base_url("https://input.example.com/some/path").value(), "app1");
    EXPECT_EQ(app.build_endpoint("/server_agent"), "https://input.example.com/api/v1/app/app1/server_agent");
    EXPECT_EQ(app.build_endpoint("/server_agent/0b3e/diagnostics?batch_id=20240102T030405"),
              "https://input.example.com/api/v1/app/app1/server_agent/0b3e/diagnostics?batch_id=20240102T030405");
}

TEST(StatusDisplay, CodeAndStandardReason) {
    EXPECT_EQ(status_display(200), "200 OK");
    EXPECT_EQ(status_display(503), "503 Service Unavailable");
    EXPECT_EQ(status_display(413), "413 Payload Too Large");
    EXPECT_EQ(status_display(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace zanthagent::agent::client
