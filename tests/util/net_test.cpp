// Service URLs, address canonicalisation and reverse-proxy headers.
#include <gtest/gtest.h>

#include <string>

#include "util/net_addr.h"
#include "util/net_uri.h"

namespace zanthagent::util::net {
namespace {

std::string policies(std::string_view base, std::string_view id) {
    auto r = create_policies_url(base, id);
    return r ? r->to_string() : "error: " + r.error();
}

std::string input(std::string_view base, std::string_view id) {
    auto r = create_input_url(base, id);
    return r ? r->to_string() : "error: " + r.error();
}

TEST(Net, ServiceUrlsKeepSchemeHostAndPortOnly) {
    EXPECT_EQ(policies("https://h:8443/some/path?x=1", "A1"), "https://h:8443/agents/api/v1/apps/A1/policies/latest");
    EXPECT_EQ(input("https://h:8443/some/path?x=1", "A1"), "https://h:8443/api/v1/app/A1/server_agent");
    EXPECT_EQ(input("https://h", "A1"), "https://h/api/v1/app/A1/server_agent");
    EXPECT_EQ(input("https://user:pw@h/x#frag", "A1"), "https://h/api/v1/app/A1/server_agent");
    EXPECT_EQ(input("https://h:08443", "A1"), "https://h:8443/api/v1/app/A1/server_agent");
    EXPECT_EQ(input("https://h:99999", "A1"), "https://h/api/v1/app/A1/server_agent");
    EXPECT_EQ(input("http://[::1]:8080/api/v1", "A1"), "http://[::1]:8080/api/v1/app/A1/server_agent");

    auto bare = create_input_url("h:8080", "A1");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->to_string(), "//h:8080/api/v1/app/A1/server_agent");
    EXPECT_TRUE(bare->scheme().empty() && bare->authority().empty());

    const std::pair<const char*, const char*> failures[] = {
        {"h/x", "invalid format"},       {"", "empty string"},           {"https://", "invalid format"},
        {"https://h:8x", "invalid port"}, {"https://a:b:c", "invalid authority"}, {"https://h h", "invalid uri character"},
        {"https://[::1", "invalid authority"},
    };
    for (const auto& [base, message] : failures) EXPECT_EQ(policies(base, "A1"), std::string("error: ") + message) << base;
    EXPECT_EQ(policies("https://h", "A 1"), "error: invalid uri character");
    EXPECT_EQ(policies(std::string(65, 'a') + "://h", "A1"), "error: scheme too long");
    EXPECT_EQ(policies("/" + std::string(70000, 'a'), "A1"), "error: uri too long");
}

TEST(Net, UriParts) {
    auto u = parse_uri("https://u@example.com:0443/p?q=1#f");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme(), "https");
    EXPECT_EQ(u->authority(), "u@example.com:0443");
    EXPECT_EQ(u->host(), "example.com");
    EXPECT_EQ(u->port(), 443);
    EXPECT_EQ(u->path_and_query(), "/p?q=1");
    EXPECT_EQ(u->to_string(), "https://u@example.com:0443/p?q=1");
}

std::string canonical(std::string_view text) {
    auto r = parse_ip_and_port_as_str(text);
    if (!r) return r.error();
    return r->port ? r->ip + " port " + std::to_string(*r->port) : r->ip;
}

TEST(Net, AddressCanonicalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.0.2.1", "192.0.2.1"},
        {"192.0.2.1:8080", "192.0.2.1 port 8080"},
        {"192.0.2.010", "192.0.2.10"},
        {"010.000.002.001:00080", "10.0.2.1 port 80"},
        {"[2001:DB8:0:0:0:0:0:1]:443", "2001:db8::1 port 443"},
        {"2001:db8::1", "2001:db8::1"},
        {"2001:0db8:0000:0000:0001:0000:0000:0001", "2001:db8::1:0:0:1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
        {"::", "::"},
        {"::1", "::1"},
        {"0:0:0:0:0:0:0:2", "::0.0.0.2"},
        {"::192.0.2.1", "::192.0.2.1"},
        {"::ffff:192.0.2.010", "::ffff:192.0.2.10"},
        {"::FFFF:c000:0201", "::ffff:192.0.2.1"},
        {"1::", "1::"},
        {"[::1]:0", "::1 port 0"},
        {"1:2:3:4:5:6:7::8", "unable to parse as IP Address or Socket Address"},
        {"[2001:db8::1]", "unable to parse as IP Address or Socket Address"},
        {"192.0.2.1:70000", "unable to parse as IP Address or Socket Address"},
        {"192.0.2.1:", "unable to parse as IP Address or Socket Address"},
        {"192.0.2.256", "unable to parse as IP Address or Socket Address"},
        {"192.0.2.0001", "unable to parse as IP Address or Socket Address"},
        {"192.0.2", "unable to parse as IP Address or Socket Address"},
        {"example.com", "unable to parse as IP Address or Socket Address"},
        {" 192.0.2.1", "unable to parse as IP Address or Socket Address"},
        {"192.0.2.1 ", "unable to parse as IP Address or Socket Address"},
        {"fe80::1%eth0", "unable to parse as IP Address or Socket Address"},
        {"1:2:3:4:5:6:7:8:9", "unable to parse as IP Address or Socket Address"},
        {"1::2::3", "unable to parse as IP Address or Socket Address"},
        {"12345::", "unable to parse as IP Address or Socket Address"},
        {"", "unable to parse as IP Address or Socket Address"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(canonical(in), out) << in;
}

TEST(Net, ReverseProxyHeaderNamesTheFirstEntry) {
    const std::pair<std::optional<std::string_view>, std::optional<std::string>> cases[] = {
        {"203.0.113.7, 10.0.0.1", "203.0.113.7"},
        {" 203.0.113.7:5555 , 10.0.0.1", "203.0.113.7"},
        {"\xc2\xa0[2001:db8::1]:80\t", "2001:db8::1"},
        {"unknown, 10.0.0.1", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [value, ip] : cases) EXPECT_EQ(parse_reverse_proxy_header(value), ip) << value.value_or("(none)");
}

}  // namespace
}  // namespace zanthagent::util::net
