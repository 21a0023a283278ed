// Security-header states built from policies, and the header values produced per request.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "features/headers/headers.h"
#include "json/read.h"

namespace zanthagent::features::headers {
namespace {

using policies::clickjacking::ClickjackingPolicy;
using policies::cspheaders::CspHeadersPolicy;
using policies::secure_headers::SecureHeadersPolicy;

template <class T>
T read(std::string_view text) {
    auto value = json::from_slice<T>(text);
    EXPECT_TRUE(value) << text;
    return std::move(value).value();
}

// The fixed texts for the wrong alternative let a mismatch show up in the comparison, where a
// plain std::get would throw.
std::string error_of(const std::variant<NameValue, std::string>& result) {
    return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "<ok>";
}
std::string value_of(const std::variant<NameValue, std::string>& result) {
    return std::holds_alternative<NameValue>(result) ? std::get<NameValue>(result).second : "<error>";
}

TEST(HeaderNames, ExtendedAndApprovedPerKind) {
    // Short names are expanded before approval, so the errors name Content-Security-Policy
    // although the policies say "csp". Approval then depends on the kind: csp-report passes for
    // CSP but not for clickjacking, and csp passes for both but not for the secure headers. The
    // full name in lower case is not expanded and is reported as written.
    auto [state, errors] = Headers::new_(std::nullopt).with_new_policies(
        read<CspHeadersPolicy>(R"({"policy_id":"c","headers":[{"name":"CSP","value":"a"},
            {"name":"csp-report","value":"b"},{"name":"x-frame-options","value":"c"}]})"),
        read<ClickjackingPolicy>(R"({"policy_id":"k","version":1,"headers":[{"name":"csp-report","value":"d"},
            {"name":"csp","value":"e"}]})"),
        read<SecureHeadersPolicy>(R"({"policy_id":"s","version":1,"headers":[{"name":"X-XSS-Protection","value":"1"},
            {"name":"csp","value":"f"},{"name":"content-security-policy","value":"g"}]})"));
    // Errors follow the order of the kinds, then of the headers within a kind, and a refused
    // header does not hold back its neighbours.
    EXPECT_EQ(errors, (Errors{"Header name not in approved headers: x-frame-options",
                              "Header name not in approved headers: Content-Security-Policy-Report-Only",
                              "Header name not in approved headers: Content-Security-Policy",
                              "Header name not in approved headers: content-security-policy"}));
    ASSERT_TRUE(state.csp() && state.clickjacking() && state.secure_headers());
    ASSERT_EQ(state.csp()->headers.size(), 2u);
    EXPECT_EQ(state.csp()->headers[0].name, "Content-Security-Policy");
    EXPECT_EQ(state.csp()->headers[1].name, "Content-Security-Policy-Report-Only");
    ASSERT_EQ(state.clickjacking()->headers.size(), 1u);
    EXPECT_EQ(state.clickjacking()->headers[0].name, "Content-Security-Policy");
    ASSERT_EQ(state.secure_headers()->headers.size(), 1u);
    EXPECT_EQ(state.secure_headers()->headers[0].name, "X-XSS-Protection");
    // Errors from building are handed to the caller and not kept in the state, although this
    // policy had one refused header.
    EXPECT_TRUE(state.csp()->errors.empty());
}

TEST(HeaderStates, AnUpdateKeepsTheKindsItDoesNotCarry) {
    auto [first, e1] = Headers::new_(100).with_new_policies(
        read<CspHeadersPolicy>(R"({"policy_id":"c","headers":[{"name":"csp","value":"a"}]})"),
        read<ClickjackingPolicy>(R"({"policy_id":"k","version":1,"headers":[{"name":"csp","value":"b"}]})"),
        std::nullopt);
    // An absent policy means no change for that kind, not its removal.
    auto [second, e2] = first.with_new_policies(
        std::nullopt, std::nullopt,
        read<SecureHeadersPolicy>(R"({"policy_id":"s","version":1,"headers":[{"name":"x-frame-options","value":"DENY"}]})"));
    ASSERT_TRUE(second.csp() && second.clickjacking() && second.secure_headers());
    EXPECT_EQ(second.csp()->headers[0].value, "a");
    EXPECT_EQ(second.clickjacking()->headers[0].value, "b");
    // The limit given to new_ passes through both updates and reaches a kind that first appears in
    // the second one.
    EXPECT_EQ(second.secure_headers()->max_header_length, std::optional<std::uint64_t>(100));
    EXPECT_FALSE(Headers::new_(100).has_headers());
    EXPECT_TRUE(second.has_headers());
}

TEST(CreateHeader, ValueAllowListReportUriAndLimit) {
    constexpr auto none = std::nullopt;
    // Identifiers are joined with ? or, when the URI already has a query, with &, and sid goes
    // before rid: /csp-report?x=1 with rid r1 becomes /csp-report?x=1&rid=r1. Line breaks are
    // refused in the value and also in what is appended, since either could start another header
    // line in the response. Letters outside ASCII are allowed, as the UTF-8 row shows.
    const struct {
        std::string value;
        std::optional<std::string> report_uri, sid, rid;
        // Inclusive, and measured on the finished value: 20 characters pass a limit of 20, but
        // adding "; report-uri /r" makes 35 and is refused.
        std::optional<std::uint64_t> limit;
        std::string expected_value;  // or the error text
        // Tells whether expected_value is compared with the header value or with the error text.
        bool ok;
    } rows[] = {
        {"default-src 'self' \"x\" a1_:/,;.*%?@#=$", none, none, none, none,
         "default-src 'self' \"x\" a1_:/,;.*%?@#=$", true},
        {"d\xC3\xA9j\xC3\xA0", none, none, none, none, "d\xC3\xA9j\xC3\xA0", true},
        {"a+b", none, none, none, none, "Header value invalid: a+b", false},
        {"a(b", none, none, none, none, "Header value invalid: a(b", false},
        {"<x>", none, none, none, none, "Header value invalid: <x>", false},
        {"a&b", none, none, none, none, "Header value invalid: a&b", false},
        {"a!", none, none, none, none, "Header value invalid: a!", false},
        {"a\r\nSet-Cookie: x", none, none, none, none, "Header value invalid: a\r\nSet-Cookie: x", false},
        {"v", "/csp-report", "abc", "r1", none, "v; report-uri /csp-report?sid=abc&rid=r1", true},
        {"v", "/csp-report?x=1", none, "r1", none, "v; report-uri /csp-report?x=1&rid=r1", true},
        {"v", "/csp-report", none, none, none, "v; report-uri /csp-report", true},
        {"v", "", "abc", "r1", none, "v", true},
        {"v", "/r", none, "r1\r\nX-Injected: 1", none, "Header value invalid: control character in report-uri", false},
        {std::string(20, 'a'), none, none, none, 20, std::string(20, 'a'), true},
        {std::string(20, 'a'), "/r", none, none, 20, "Header was longer than max allowed", false},
    };
    for (const auto& row : rows) {
        auto result = create_header("N", row.value, row.report_uri, row.sid, row.rid, row.limit);
        EXPECT_EQ(row.ok ? value_of(result) : error_of(result), row.expected_value) << row.value;
    }
}

TEST(CspPathRules, ExcludeAndReportOnly) {
    // Both headers expand to one name, so the later value "b" is what remains. Excluding needs
    // method and path to agree: POST /Login is excluded with case ignored, while GET /login is
    // not. The prefix is plain text, so /report also covers /Reports/x. The last entry has a
    // method but no path and has no effect, otherwise PUT /other would lose its header.
    auto set = CspHeaders::new_(std::nullopt, read<CspHeadersPolicy>(R"({"policy_id":"c",
        "headers":[{"name":"csp","value":"a"},{"name":"csp","value":"b"}],
        "paths_config":[{"mode":"Exclude","path":{"method":"post","exact":"/login"}},
                        {"mode":"ReportOnly","path":{"method":"GET","starts_with":"/report"}},
                        {"mode":"Exclude","path":{"method":"*"}}]})"));
    const struct {
        std::string method, path;
        std::map<std::string, std::string> headers;
    } rows[] = {
        {"POST", "/Login", {}},
        {"GET", "/login", {{"Content-Security-Policy", "b"}}},
        {"get", "/Reports/x", {{"Content-Security-Policy-Report-Only", "b"}}},
        {"PUT", "/other", {{"Content-Security-Policy", "b"}}},
    };
    for (const auto& row : rows) {
        auto [headers, errors] =
            destructure_results(partition_header_results(set, row.method, row.path, std::nullopt, std::nullopt));
        EXPECT_EQ(headers, row.headers) << row.method << " " << row.path;
        EXPECT_TRUE(errors.empty());
    }
}

TEST(CspPathRules, ReportOnlyEverywhereRenamesAndKeepsErrorsInOrder) {
    // A lone * as prefix covers every path. The middle value fails on its + sign, and the header
    // after it is still produced.
    auto set = CspHeaders::new_(std::nullopt, read<CspHeadersPolicy>(R"({"policy_id":"c",
        "headers":[{"name":"csp","value":"a"},{"name":"csp","value":"bad+"},{"name":"csp","value":"c"}],
        "paths_config":[{"mode":"ReportOnly","path":{"starts_with":"*"}}]})"));
    auto results = partition_header_results(set, "GET", "/", std::nullopt, std::nullopt);
    // Two headers are still here because the list keeps duplicates; turning it into a map leaves
    // the last one, so "a" gives way to "c".
    ASSERT_EQ(results.headers.size(), 2u);
    EXPECT_EQ(results.headers[0], (NameValue{"Content-Security-Policy-Report-Only", "a"}));
    auto [headers, errors] = destructure_results(std::move(results));
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"Content-Security-Policy-Report-Only", "c"}}));
    EXPECT_EQ(errors, Errors{"Header value invalid: bad+"});
}

}  // namespace
}  // namespace zanthagent::features::headers
