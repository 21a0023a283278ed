/*
 * Checks and sends one request while the calling thread waits, then answers the body or a failure
 * text. Each stage returns at its first failure, so nothing is sent for an address or request that
 * cannot be formed.
 */
#include "agent/policyloader/request_policies_sync.h"

#include "agent/async/event_loop.h"
#include "agent/client/http_client.h"
#include "agent/client/status.h"
#include "util/net_uri.h"

namespace zanthagent::agent::policyloader {

Result<std::string, std::string> request_policies_sync(const SyncPoliciesRequest& request) {
    // Both parts are joined as they stand, so `policies_url` must carry no query of its own and
    // `version_params` must already be in query form: "a=1" gives "?a=1&last_id=0".
    const std::string text = request.policies_url + "?" + request.version_params + "&last_id=0";
    auto uri = util::net::parse_uri(text);
    if (!uri) return Err{std::move(uri.error())};

    client::Request head;
    head.method = "HEAD";
    head.url = uri->to_string();
    head.headers = {{"Authorization", "Bearer " + request.api_key}};
    head.time_limit = std::chrono::duration_cast<std::chrono::milliseconds>(kSyncPoliciesLimit);
    if (auto problem = client::request_problem(head); !problem.empty()) {
        return Err{"Failed to create policies request: " + problem};
    }

    auto loop = async::EventLoop::create();
    if (!loop) return Err{"Unable to create an event loop for the policies request: " + loop.error()};
    auto client = client::create_http_client((*loop)->executor());
    auto response = async::block_on(**loop, client.send(std::move(head)));
    if (!response) return Err{"There was a problem with the request: " + response.error().message};
    // Only 200 counts as success; even another 2xx status becomes a failure text.
    if (response->status != 200) return Err{"Request failed. Received status code: " + client::status_display(response->status)};
    return std::move(response->body);
}

}  // namespace zanthagent::agent::policyloader
