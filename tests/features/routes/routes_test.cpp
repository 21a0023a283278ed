/*
 * Feeds JSON route lists through the real reader into a `Routes` tracker and checks what comes out
 * at its far ends, a recording sender and a recording logger. The fixture's `apply` parses the
 * text and hands the records on, and a route not yet reported becomes an event in the sender's
 * shared vector. That vector keeps growing within a test, so a count there covers the earlier
 * `apply` calls too. The remaining tests pin hash and id values, the trace line and a parse
 * failure.
 */
#include "features/routes/routes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "json/read.h"
#include "recording_logger.h"

namespace zanthagent::features::routes::routes {
namespace {

// Records the JSON of every event it accepts; refuses events while `full` is set.
struct RecordingSender {
    // Held through a pointer so that copies of this struct append to one vector, and so that the
    // const `try_send` can still change it.
    std::shared_ptr<std::vector<std::string>> sent = std::make_shared<std::vector<std::string>>();
    // Shared for the same reason: a test can flip it after the tracker was built with this sender.
    std::shared_ptr<bool> full = std::make_shared<bool>(false);
    bool try_send(events::EventPtr event) const {
        if (*full) return false;
        sent->push_back(event->to_json().value());
        return true;
    }
};

// A parse error is recorded as a test failure without ending the test; the caller then goes on
// with an empty list.
std::vector<RouteInfo> read_routes(std::string_view text) {
    auto routes = json::from_slice<std::vector<RouteInfo>>(text);
    EXPECT_TRUE(routes.ok()) << (routes ? std::string() : routes.error().message());
    return routes.ok() ? std::move(routes).value() : std::vector<RouteInfo>{};
}

struct RoutesTest : ::testing::Test {
    RecordingSender sender;
    // Must stay below `sender`: members are initialised in declaration order and this initialiser
    // reads it.
    std::shared_ptr<Routes<RecordingSender>> routes = Routes<RecordingSender>::new_(true, sender, nullptr);
    void apply(std::string_view text) { routes->apply(read_routes(text)); }
};

TEST(RouteHash, SipHash13WithZeroKey) {
    // Three bytes fill less than one 8-byte SipHash word; the 19 bytes below make two whole words
    // and leave three over, so both paths are covered.
    EXPECT_EQ(siphash13(0, 0, "abc"), 13851880170939887858ULL);
    EXPECT_EQ(siphash13(0, 0, "0123456789abcdefXYZ"), 2899885535711926331ULL);
}

TEST(RouteHash, IdIsNameBasedOnMethodAndUri) {
    EXPECT_EQ(get_route_id("get", "/users"), "206749a9-3b61-525b-9e81-267f1e888403");
    EXPECT_EQ(get_route_id(std::nullopt, std::nullopt), "b4bdf874-8c03-5bd8-8fd7-5e409dfd82c0");
}

TEST_F(RoutesTest, EventCarriesTheCleanedRouteAndItsId) {
    apply(R"([{"method":"GET","uri":"  /users/ ","path_params":[{"name":"id"}],
              "request_params":[{"name":"q","type":"string","pattern":"x","required":true}],
              "legacy_params":["p"],"view":"v","metadata":{"k":1},"legacy_rid":"r"}])");
    ASSERT_EQ(sender.sent->size(), 1u);
    EXPECT_EQ((*sender.sent)[0],
              R"({"event_type":"appserver_routes","route_id":"206749a9-3b61-525b-9e81-267f1e888403",)"
              R"("method":"get","uri":"/users","path_params":[{"name":"id","type":"unknown"}],)"
              R"("request_params":[{"name":"q","type":"string","pattern":"x","required":true}],)"
              R"("params":["p"],"view":"v","metadata":{"k":1},"rid":"r"})");
}

TEST_F(RoutesTest, EachRouteOnce) {
    // Kept without its braces so that further members can be appended before the object is closed.
    const std::string base = R"("method":"get","uri":"/a","path_params":[{"name":"id"}],"request_params":[])";
    apply("[{" + base + "},{" + base + "}]");
    // Differences outside the hash: the same route.
    apply("[{" + base + R"(,"view":"x","metadata":{"m":2}},{"method":"get","uri":"/a/","path_params":[{"name":"id","type":"integer"}],"request_params":[]}])");
    // Four routes have been applied by now and count as one: a trailing slash, a parameter type, a
    // view and metadata don't tell routes apart.
    EXPECT_EQ(sender.sent->size(), 1u);
    // A further parameter name, or a destination: new routes, same id.
    apply(R"([{"method":"get","uri":"/a","path_params":[{"name":"id"},{"name":"x"}],"request_params":[]},)"
          "{" + base + R"(,"destination":"d"}])");
    ASSERT_EQ(sender.sent->size(), 3u);
    for (const auto& event : *sender.sent) EXPECT_NE(event.find(get_route_id("get", "/a")), std::string::npos);
}

// A refused event must not mark its route as seen, otherwise the route would be lost for good once
// the sender has room again.
TEST_F(RoutesTest, DroppedRouteIsReportedAgain) {
    *sender.full = true;
    apply(R"([{"method":"get","uri":"/a","path_params":[],"request_params":[]}])");
    EXPECT_EQ(routes->seen_count(), 0u);
    *sender.full = false;
    apply(R"([{"method":"get","uri":"/a","path_params":[],"request_params":[]}])");
    EXPECT_EQ(sender.sent->size(), 1u);
}

TEST_F(RoutesTest, StopsAfterTheSetIsFull) {
    // With a capacity of N, N + 3 distinct routes give N + 1 events, one more than the capacity.
    // The uris differ so that none is dropped as a duplicate.
    std::vector<RouteInfo> list(Routes<RecordingSender>::kCapacity + 3);
    for (std::size_t i = 0; i < list.size(); ++i) list[i].uri = "/r" + std::to_string(i);
    routes->apply(std::move(list));
    EXPECT_EQ(sender.sent->size(), Routes<RecordingSender>::kCapacity + 1);
    apply(R"([{"method":"get","uri":"/new","path_params":[],"request_params":[]}])");
    EXPECT_EQ(sender.sent->size(), Routes<RecordingSender>::kCapacity + 1);
}

TEST_F(RoutesTest, DisabledRoutesSendNothing) {
    auto off = Routes<RecordingSender>::new_(false, sender, nullptr);
    off->apply(read_routes(R"([{"method":"get","uri":"/a","path_params":[],"request_params":[]}])"));
    EXPECT_TRUE(sender.sent->empty());
}

// The trace line renders the routes by the records' own field names, a parameter type by its
// debug name.
TEST(RoutesTrace, ReceivedRoutesByFieldNames) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    RecordingSender sender;
    // The tracker is disabled, yet the line is expected, so tracing doesn't depend on that flag.
    // Neither does the cleaning: `GET` and `/u/` already show as `get` and `/u`.
    Routes<RecordingSender>::new_(false, sender, logger)
        ->apply(read_routes(R"([{"method":"GET","uri":"/u/","path_params":[{"name":"id","type":"integer"}],
                                 "request_params":[{"name":"q","pattern":"x","required":true}],"metadata":{"k":1}}])"));
    const auto records = logger->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, agent::logging::Level::Trace);
    EXPECT_EQ(records[0].target, "zanthagent::features::routes::routes");
    EXPECT_EQ(records[0].message,
              R"(Received RouteInfo: [RouteInfo { method: "get", uri: "/u", )"
              R"(path_params: [ParamInfo { name: "id", param_type: Integer, pattern: None, required: None }], )"
              R"(request_params: [ParamInfo { name: "q", param_type: Unknown, pattern: Some("x"), required: Some(true) }], )"
              R"(legacy_params: None, destination: None, view: None, handler_method: None, request_content_type: None, )"
              R"(metadata: Some({"k":1}), legacy_rid: None }])");
}

TEST(RouteInfoReading, CapitalisedTypeFailsTheDocument) {
    // Calls the reader directly, because `read_routes` would turn the expected error into a test
    // failure. One bad type name fails the whole list, not just its parameter.
    auto routes = json::from_slice<std::vector<RouteInfo>>(
        R"([{"method":"get","uri":"/a","path_params":[{"name":"id","type":"Integer"}],"request_params":[]}])");
    EXPECT_FALSE(routes.ok());
}

}  // namespace
}  // namespace zanthagent::features::routes::routes
