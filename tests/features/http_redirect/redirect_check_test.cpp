// The redirect decision: the allow-list patterns, what each kind of location answers and logs, and
// the event of a redirect that is not allowed.
#include "features/http_redirect/http_redirect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recording_logger.h"

namespace zanthagent::features::http_redirect {
namespace {

using agent::logging::Level;

// Stands in for the event sender that HTTPRedirect takes as its template argument. Copies share
// one vector through the pointer, so a test can read the events from its own object even if the
// check sends through a copy.
struct RecordingSender {
    std::shared_ptr<std::vector<std::string>> sent = std::make_shared<std::vector<std::string>>();
    void send(events::EventPtr event) const { sent->push_back(event->to_json().value()); }
};

// The check has to accept this local type as a template argument and reads the fields by name. The
// defaults describe a GET request with nothing else known; the optional fields are then left out
// of the event's JSON. Their order matters where a test fills them by position.
struct Request {
    std::string method = "GET";
    std::optional<std::string> remote_addr;
    std::optional<std::string> full_uri;
    std::optional<std::string> route_id;
    std::optional<std::string> session_id;
};

RedirectSettings settings(bool block, bool data_scheme_allowed, std::vector<std::string> whitelist) {
    // Filled by position: the list, enabled, block, then data_scheme_allowed. Three neighbouring
    // flags are bool, so a change of their order in RedirectSettings would compile and silently
    // swap their meaning here.
    return {std::move(whitelist), true, block, data_scheme_allowed};
}

// Patterns are lower-cased because the hosts they meet are. The dot is escaped, so
// "*.partner.test" needs a real dot before "partner" and cannot match evilpartner.test, as the
// decision table below also shows.
TEST(WhitelistPattern, EntriesAreLiteralExceptForTheWildcard) {
    EXPECT_EQ(whitelist_pattern("*.partner.test"), R"(.*\.partner\.test)");
    EXPECT_EQ(whitelist_pattern("WWW.Partner.Test"), R"(www\.partner\.test)");
    EXPECT_EQ(whitelist_pattern("[odd](x)+?"), R"(\[odd\]\(x\)\+\?)");
    EXPECT_EQ(whitelist_pattern("*"), ".*");
    // An escaped backslash before a star stays a backslash; the star is still the wildcard.
    EXPECT_EQ(whitelist_pattern(R"(a\*)"), R"(a\\.*)");
}

// Every way a redirect goes out unreported, with the one line it logs (none for the local host),
// and the redirects that are reported.
TEST(RedirectCheck, DecisionsAndTheirLogLines) {
    // This list serves both hosts and data: locations. "data:text/plain" is compared with the part
    // before the comma, so "data:text/plain,hello" is allowed although data: is not allowed in
    // general.
    const RedirectSettings blocking = settings(true, false, {"*.partner.test", "www.friend.test", "[odd]", "data:text/plain"});
    const RedirectSettings lenient = settings(false, true, {});
    const struct {
        const RedirectSettings* settings;
        std::optional<std::string> location;
        std::optional<std::string> local_server;
        std::optional<std::string> reported;  // the event's target; none when allowed unreported
        // Empty has two meanings: with no reported target nothing is logged, and with one the line
        // is checked by its beginning instead, since it goes on to print the event.
        std::string_view line;
    } rows[] = {
        {&blocking, "/next", "app.local", std::nullopt, "redirect: relative location url was ignored.  Not sending event"},
        {&blocking, std::nullopt, "app.local", std::nullopt,
         "redirect: No location header set.  Unable to perform redirect inspection."},
        {&blocking, "https://evil.example:99999", "app.local", std::nullopt,
         "redirect: error parsing location url. InvalidPort.  Not sending event"},
        {&blocking, "mailto:x@evil.example", "app.local", std::nullopt,
         "redirect: no redirect location set.  Not sending event"},
        {&blocking, "https://evil.example", std::nullopt, std::nullopt,
         "redirect: no local server set.  Not sending event."},
        {&blocking, "https://app.local/x", "APP.LOCAL:8080", std::nullopt, ""},
        {&blocking, "https://[::1]:8443/x", "[::1]:8080", std::nullopt, ""},
        {&blocking, "https://a.partner.test/", "app.local", std::nullopt,
         "redirect: redirect host whitelisted.  Not sending event."},
        // "www." followed by the host matches the first pattern too, so the bare domain is allowed.
        {&blocking, "https://partner.test/", "app.local", std::nullopt,
         "redirect: redirect host whitelisted.  Not sending event."},
        {&blocking, "https://friend.test/", "app.local", std::nullopt,
         "redirect: redirect host whitelisted.  Not sending event."},
        {&blocking, "data:text/plain,hello", std::nullopt, std::nullopt,
         "redirect: redirect host whitelisted.  Not sending event."},
        {&blocking, "https://evilpartner.test/", "app.local", "evilpartner.test", ""},
        {&blocking, "https://Other.Host:8443/p", "App.Local:8080", "other.host", ""},
        {&blocking, "//evil.example/x", "app.local", "evil.example", ""},
        {&blocking, "/\\evil.example", "app.local", "evil.example", ""},
        {&blocking, "data:text/html;base64,AAAA", std::nullopt, "data:text/html;base64", ""},
        {&blocking, " DA\tTA:text/html,<b>", "app.local", "data:text/html", ""},
        {&lenient, "data:text/html,<b>", "app.local", std::nullopt,
         "redirect: Redirect inspection policy allowing 'data:' urls."},
        {&lenient, "https://evil.example", "app.local", "evil.example", ""},
    };
    for (const auto& row : rows) {
        auto logger = std::make_shared<testing::RecordingLogger>(Level::Debug);
        RecordingSender sender;
        const auto check = HTTPRedirect<RecordingSender>::new_(*row.settings, sender, logger);
        // Building the check may log lines of its own. They are subtracted below, so that only
        // what the decision logged is counted.
        const std::size_t setup_lines = logger->records().size();
        const bool allowed = check.allow_redirect(row.location, row.local_server, Request{}, std::nullopt);

        const std::string what = row.location.value_or("(none)");
        // Reporting alone does not stop a redirect. The last row is reported under lenient and
        // still allowed; the same location under blocking settings would be refused.
        EXPECT_EQ(allowed, !row.reported || !row.settings->block) << what;
        // This has to be an ASSERT, because the text of the first event is read below and an empty
        // vector would be indexed out of range.
        ASSERT_EQ(sender.sent->size(), row.reported ? 1u : 0u) << what;
        const auto records = logger->records();
        ASSERT_EQ(records.size() - setup_lines, row.line.empty() && !row.reported ? 0u : 1u) << what;
        if (row.reported) {
            // The closing quote is part of the search, so a longer host that merely begins with
            // the expected one does not pass.
            EXPECT_NE((*sender.sent)[0].find(R"("to":")" + *row.reported + '"'), std::string::npos) << (*sender.sent)[0];
            EXPECT_TRUE(records.back().message.starts_with("Sending redirect event: HTTPRedirectEvent {")) << what;
        } else if (!row.line.empty()) {
            EXPECT_EQ(records.back().message, row.line) << what;
            EXPECT_EQ(records.back().target, "zanthagent::features::http_redirect");
        }
    }
}

// The settings would block if enabled were true, and each location here names a foreign target.
// Disabling must therefore win over block, and must also suppress the event.
TEST(RedirectCheck, DisabledCheckAllowsEverythingUnreported) {
    RecordingSender sender;
    auto logger = std::make_shared<testing::RecordingLogger>(Level::Debug);
    RedirectSettings off = settings(true, false, {});
    off.enabled = false;
    const auto check = HTTPRedirect<RecordingSender>::new_(off, sender, logger);
    for (std::string location : {"https://evil.example", "data:text/html,x", "//evil.example"}) {
        EXPECT_TRUE(check.allow_redirect(location, std::string("app.local"), Request{}, 302)) << location;
    }
    EXPECT_TRUE(sender.sent->empty());
    EXPECT_EQ(logger->records().back().message, "redirect: Redirect inspection disabled by policy.");
}

TEST(RedirectCheck, EventCarriesTheTargetAndTheLocalHostAsReceived) {
    RecordingSender sender;
    // The null logger shows that decisions and events do not depend on having one.
    const auto check = HTTPRedirect<RecordingSender>::new_(settings(true, false, {}), sender, nullptr);
    const Request request{"POST", "127.0.0.2", "/login?next=x", "r1", "s1"};
    EXPECT_FALSE(check.allow_redirect(std::string("HTTPS://Other.Host:8443/p?q=1"), std::string("App.Local:8080"),
                                      request, 302));
    // Both are IPv6 literals, but the addresses differ, so this is a foreign host. The absent
    // status code appears as 0 in the event, unlike the optional request fields, which are
    // omitted.
    EXPECT_FALSE(check.allow_redirect(std::string("https://[::2]/"), std::string("[::1]:8080"), Request{}, std::nullopt));
    ASSERT_EQ(sender.sent->size(), 2u);
    // The target is lower-cased and loses its port; the local host loses its port but keeps its
    // capitals, as strip_port returns it. "from" carries the request's full_uri.
    EXPECT_EQ((*sender.sent)[0],
              R"({"event_type":"redirect","to":"other.host","from":"/login?next=x","from_domain":"App.Local",)"
              R"("remote_addr":"127.0.0.2","method":"POST","rid":"r1","sid":"s1","status_code":302})");
    EXPECT_EQ((*sender.sent)[1],
              R"({"event_type":"redirect","to":"[::2]","from_domain":"[::1]","method":"GET","status_code":0})");
}

// The first entry ends in a lone lead byte of a three-byte UTF-8 sequence, which makes the pattern
// invalid. One bad entry must not cost the others: one pattern remains, and the last line proves
// that it still allows its host under blocking settings.
TEST(RedirectCheck, PatternThatDoesNotCompileIsLeftOutWithAWarning) {
    auto logger = std::make_shared<testing::RecordingLogger>(Level::Warn);
    RecordingSender sender;
    const auto check =
        HTTPRedirect<RecordingSender>::new_(settings(true, false, {"a\xe3", "*.partner.test"}), sender, logger);
    EXPECT_EQ(check.policy().pattern_count(), 1u);
    const auto records = logger->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_TRUE(records[0].message.starts_with("Invalid HTTP Redirect whitelist pattern: \"")) << records[0].message;
    EXPECT_TRUE(check.allow_redirect(std::string("https://a.partner.test"), std::string("app.local"), Request{}, 302));
}

}  // namespace
}  // namespace zanthagent::features::http_redirect
