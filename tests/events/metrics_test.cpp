// The metrics event: its JSON form and the rehashing of session keys before it is sent.
#include <gtest/gtest.h>

#include "events/metrics.h"
#include "events/sanitizer.h"
#include "json/untyped.h"

namespace zanthagent::events::metrics {
namespace {

// Checks the JSON and debug text of the metrics event and the hashing of its session keys. The
// sample has two routes and two sessions, one of them with a second entry that has no user. The
// tests change that copy, by setting the total or rehashing, and then compare the whole text or
// look up the new keys.
MetricsEvent sample() {
    MetricsEvent e;
    e.rct["/a"] = {2, 3, 5, 8};
    e.rct["?"] = {1, 7, 7, 7};
    e.sessions["s1"] = {{"alice", {{"UA-1", {"10.0.0.1"}}, {"UA-2", {"10.0.0.2", "10.0.0.3"}}}}, {std::nullopt, {}}};
    e.sessions["s2"] = {{"bob", {}}};
    return e;
}

TEST(MetricsEvent, JsonForm) {
    MetricsEvent empty;
    EXPECT_FALSE(empty.has_content());
    EXPECT_EQ(empty.to_json(), R"({"event_type":"metrics","rct":{},"sessions":{}})");

    auto e = sample();
    // The total fits the two routes: 2+1 requests, least 3, greatest 7, sum 8+7=15. It is set by
    // hand here. Unset, the key is left out, whereas a missing uid is written as null.
    e.total_reqs = RouteMetric{3, 3, 7, 15};
    EXPECT_TRUE(e.has_content());
    EXPECT_EQ(e.to_json(),
              R"({"event_type":"metrics","rct":{"/a":{"c":2,"mn":3,"mx":5,"t":8},"?":{"c":1,"mn":7,"mx":7,"t":7}},)"
              R"("sessions":{"s1":[{"uid":"alice","track":[["UA-1",["10.0.0.1"]],["UA-2",["10.0.0.2","10.0.0.3"]]]},)"
              R"({"uid":null,"track":[]}],"s2":[{"uid":"bob","track":[]}]},"total_reqs":{"c":3,"mn":3,"mx":7,"t":15}})");
    // to_value may order its keys differently from to_json, so the text is parsed first and both
    // are compared in compact form.
    EXPECT_EQ(json::compact(e.to_value()), json::compact(nlohmann::json::parse(e.to_json())));
}

TEST(MetricsEvent, RehashReplacesEverySessionKeyAndKeepsTheLists) {
    auto e = sample();
    // A blank key is therefore hashed like the others, whereas the event records drop a blank
    // session id when sanitised.
    e.sessions[" "] = {{"carol", {}}};  // keys are hashed without a blank test
    e.rehash_session_keys("key");
    // Three keys before and three after: none was lost, and no old key stayed beside its hash.
    ASSERT_EQ(e.sessions.size(), 3u);
    EXPECT_EQ(e.sessions.at(sanitizer::hmac_str("s1", "key")).size(), 2u);
    EXPECT_EQ(e.sessions.at(sanitizer::hmac_str("s2", "key"))[0].uid, "bob");
    EXPECT_EQ(e.sessions.at(sanitizer::hmac_str(" ", "key"))[0].uid, "carol");
    EXPECT_EQ(e.to_json().find("\"s1\""), std::string::npos);
}

TEST(MetricsEvent, DebugTextNamesEveryFieldInOrder) {
    // The debug text, unlike the JSON, shows an unset total, as None.
    MetricsEvent e;
    e.rct["r"] = {1, 2, 3, 4};
    e.sessions["s"] = {{std::nullopt, {{"UA", {"ip"}}}}};
    EXPECT_EQ(e.debug_text(),
              R"(MetricsEvent { event_type: "metrics", rct: {"r": RouteMetric { c: 1, mn: 2, mx: 3, t: 4 }}, )"
              R"(sessions: {"s": [SessionIdMetric { uid: None, track: [("UA", ["ip"])] }]}, total_reqs: None })");
}

}  // namespace
}  // namespace zanthagent::events::metrics
