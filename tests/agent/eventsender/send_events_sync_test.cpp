/*
 * Posts a batch with one blocking call and checks what the service received and what the call
 * returns: nothing on success, otherwise a text that describes the failure.
 */
#include "agent/eventsender/send_events_sync.h"

#include <gtest/gtest.h>

#include "fake_service.h"

namespace zanthagent::agent::eventsender {
namespace {

namespace zt = zanthagent::testing;

TEST(SendEventsSync, PostsOneBatchJudgedByStatus) {
    zt::FakeService service;
    // The answers are used in order, so the same request is accepted the first time and refused
    // the second.
    service.on("POST", "/", {zt::ScriptedResponse::answer(200), zt::ScriptedResponse::answer(401)});
    SendEventsSyncRequest request{"u-1", "h-1", "JVMAgent 5.0.2", "key1", service.http_url() + "/api/v1/app/a1/server_agent",
                                  {nlohmann::json{{"z", 1}, {"a", 2}}}};
    EXPECT_EQ(send_events_sync(request), std::nullopt);
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/api/v1/app/a1/server_agent");
    // The event's keys come out sorted, "a" before "z", although they were given the other way
    // round. The envelope keeps its own order.
    EXPECT_EQ(seen[0].body, R"({"hostname":"h-1","uuid":"u-1","events":[{"a":2,"z":1}]})");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer key1");
    EXPECT_EQ(seen[0].header("ZanthAgent"), "JVMAgent 5.0.2");
    // HTTP libraries may add this header and the next by themselves; neither may be sent.
    EXPECT_EQ(seen[0].header("Accept"), std::nullopt);
    EXPECT_EQ(seen[0].header("Expect"), std::nullopt);

    EXPECT_EQ(send_events_sync(request), "Failed to send events, got status code 401 Unauthorized");

    // Nothing is expected to listen here, so the connection fails. Only the start of the text is
    // compared, since the rest depends on the cause.
    request.events_url = "http://127.0.0.1:1/x";
    const auto down = send_events_sync(request);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->rfind("There was a problem with the request: ", 0), 0u);
}

}  // namespace
}  // namespace zanthagent::agent::eventsender
