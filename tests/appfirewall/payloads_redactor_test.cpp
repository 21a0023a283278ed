// Payload permissions, the window around a match, truncation and exception payloads.
#include <gtest/gtest.h>

#include "appfirewall/payloads_redactor.h"
#include "json/read.h"

namespace zanthagent::appfirewall::payloads_redactor {
namespace {

policies::appfirewall::Payloads payloads(std::string_view text) {
    auto p = json::from_slice<policies::appfirewall::Payloads>(text);
    EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error().message());
    return p.ok() ? std::move(p).value() : policies::appfirewall::Payloads{};
}

TEST(PayloadsRedactor, ListsAndSwitches) {
    const auto lists = payloads(R"({"send_payloads":true,"log_payloads":true,
        "send_whitelist":{"User":["query"],"Both":["*"],"cased":["Query"]},
        "send_blacklist":{"both":["*"]},
        "log_blacklist":{"secret":["form"]}})");
    using L = ParamLocation;
    struct Case {
        bool allow_payloads, allow_log;
        std::string_view name;
        L location;
        bool payload, full_payload;
    } cases[] = {
        {true, true, "user", L::Query, true, true},     // names compare lower-cased
        {true, true, "USER", L::Form, false, true},     // not in the whitelist for form
        {true, true, "other", L::Query, false, true},   // whitelist present: others not sent
        {true, true, "both", L::Header, false, true},   // blacklist "*" wins over the whitelist
        {true, true, "cased", L::Query, false, true},   // location names compare exactly
        {true, true, "secret", L::Form, false, false},  // log blacklist
        {true, true, "secret", L::Query, false, true},
        {false, true, "user", L::Query, false, true},   // the application forbids sending
        {true, false, "user", L::Query, true, false},   // the application forbids logging
    };
    for (const auto& c : cases) {
        PayloadsRedactor r(lists, c.allow_payloads, c.allow_log);
        auto out = r.get_payloads(c.name, c.location, "value", std::nullopt);
        EXPECT_EQ(out.payload.has_value(), c.payload) << c.name << " " << payload_rule_name(c.location);
        EXPECT_EQ(out.full_payload.has_value(), c.full_payload) << c.name << " " << payload_rule_name(c.location);
    }
    // No name or no location: nothing; no payloads block: nothing.
    PayloadsRedactor open(payloads(R"({"send_payloads":true,"log_payloads":true})"), true, true);
    EXPECT_FALSE(open.get_payloads(std::nullopt, L::Form, "v", std::nullopt).payload);
    EXPECT_FALSE(open.get_payloads("n", std::nullopt, "v", std::nullopt).full_payload);
    EXPECT_EQ(open.get_payloads("n", L::Form, "v", std::nullopt).payload, "v");
    EXPECT_FALSE(PayloadsRedactor(std::nullopt, true, true).get_payloads("n", L::Form, "v", std::nullopt).payload);
}

TEST(PayloadsRedactor, WindowAroundTheMatch) {
    PayloadsRedactor r(payloads(R"({"send_payloads":true,"log_payloads":true})"), true, true);
    std::string value;
    for (int i = 0; i < 5000; ++i) value += static_cast<char>('a' + i % 26);
    auto out = r.get_payloads("p", ParamLocation::Query, value, std::pair<std::size_t, std::size_t>{3000, 3010});
    EXPECT_EQ(out.payload, value.substr(1981, 2048));
    EXPECT_EQ(out.full_payload, value);
    EXPECT_FALSE(out.payload_truncated);
    // Without a span: the first 2048; a match near the start: from 0; near the end: what is left.
    EXPECT_EQ(r.get_payloads("p", ParamLocation::Query, value, std::nullopt).payload, value.substr(0, 2048));
    EXPECT_EQ(r.get_payloads("p", ParamLocation::Query, value, std::pair<std::size_t, std::size_t>{10, 20}).payload,
              value.substr(0, 2048));
    EXPECT_EQ(r.get_payloads("p", ParamLocation::Query, value, std::pair<std::size_t, std::size_t>{4990, 5000}).payload,
              value.substr(4990 - 1019));
    // A match longer than the window: from the start.
    EXPECT_EQ(r.get_payloads("p", ParamLocation::Query, value, std::pair<std::size_t, std::size_t>{100, 4000}).payload,
              value.substr(0, 2048));
    // Characters, not bytes: a two-byte character counts once.
    std::string wide;
    for (int i = 0; i < 3000; ++i) wide += "\xc3\xa9";
    auto w = r.get_payloads("p", ParamLocation::Query, wide, std::pair<std::size_t, std::size_t>{4000, 4002});
    // The match is character 2000; the window starts 1023 characters before it and ends with the value.
    EXPECT_EQ(w.payload, wide.substr(2 * 977));
}

TEST(PayloadsRedactor, LongValuesAreCutAndSpansClamped) {
    PayloadsRedactor quiet(payloads(R"({"send_payloads":false,"log_payloads":false})"), true, true);
    const std::string value(150000, 'x');
    auto out = quiet.get_payloads("p", ParamLocation::Query, value, std::nullopt);
    EXPECT_EQ(out.payload_truncated, true);
    EXPECT_FALSE(out.payload);
    PayloadsRedactor r(payloads(R"({"send_payloads":true,"log_payloads":true})"), true, true);
    // The match lies beyond the cut: the window is taken from what is kept.
    auto cut = r.get_payloads("p", ParamLocation::Query, value, std::pair<std::size_t, std::size_t>{120000, 120010});
    EXPECT_EQ(cut.full_payload->size(), 100000u);
    // The span is clamped to the end of the kept value: the window holds the last 1024 characters.
    EXPECT_EQ(cut.payload->size(), 1024u);
}

TEST(PayloadsRedactor, ExceptionPayloads) {
    const std::string text(3000, 'e');
    PayloadsRedactor both(payloads(R"({"send_payloads":true,"log_payloads":true,"send_blacklist":{"*":["*"]}})"), true,
                          true);
    auto out = both.get_exception_payloads(text);
    EXPECT_EQ(out.payload, text.substr(0, 2048));  // no list applies
    EXPECT_EQ(out.full_payload, text);
    const std::string long_text(100001, 'e');
    PayloadsRedactor no_log(payloads(R"({"send_payloads":false,"log_payloads":true})"), true, false);
    auto cut = no_log.get_exception_payloads(long_text);
    EXPECT_FALSE(cut.payload);
    EXPECT_FALSE(cut.full_payload);
    EXPECT_EQ(cut.payload_truncated, true);  // set by the policy switch alone
}

}  // namespace
}  // namespace zanthagent::appfirewall::payloads_redactor
