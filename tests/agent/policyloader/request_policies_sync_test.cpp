/*
 * Checks the blocking policy request against a scripted HTTP service: the outcome rests on the
 * status alone, so 200 gives an empty string and 401 gives an error text. The scripted answers are
 * used up in order, which makes the accepted call the first one. A refused connection and an empty
 * URL must come back as errors in the same result type.
 */
#include "agent/policyloader/request_policies_sync.h"

#include <gtest/gtest.h>

#include "fake_service.h"

namespace zanthagent::agent::policyloader {
namespace {

namespace zt = zanthagent::testing;

TEST(RequestPoliciesSync, HeadRequestJudgedByStatus) {
    zt::FakeService service;
    service.on("HEAD", "/agents/", {zt::ScriptedResponse::answer(200), zt::ScriptedResponse::answer(401)});
    const SyncPoliciesRequest request{"key1", service.http_url() + "/agents/api/v1/apps/a1/policies/latest", "type=cmdi:v1"};

    auto ok = request_policies_sync(request);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, "");
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "HEAD");
    EXPECT_EQ(seen[0].target, "/agents/api/v1/apps/a1/policies/latest?type=cmdi:v1&last_id=0");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer key1");

    auto refused = request_policies_sync(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Request failed. Received status code: 401 Unauthorized");
}

TEST(RequestPoliciesSync, UnreachableServiceAndBadUrl) {
    auto down = request_policies_sync({"k", "http://127.0.0.1:1/p", "v"});
    ASSERT_FALSE(down);
    // Only the prefix is compared, because the transport's own text follows it.
    EXPECT_EQ(down.error().rfind("There was a problem with the request: ", 0), 0u);

    auto bad = request_policies_sync({"k", "", ""});
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().empty());
}

}  // namespace
}  // namespace zanthagent::agent::policyloader
