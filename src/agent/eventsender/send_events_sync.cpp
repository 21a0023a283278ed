/*
 * Builds one authorised JSON post, checks it, then runs it to completion on an event loop that
 * lives only for this call. Each failing stage returns its own text, and there is no retry.
 */
#include "agent/eventsender/send_events_sync.h"

#include "agent/async/event_loop.h"
#include "agent/client/http_client.h"
#include "agent/client/status.h"
#include "agent/eventsender/event_batch.h"

namespace zanthagent::agent::eventsender {

std::optional<std::string> send_events_sync(SendEventsSyncRequest request) {
    client::Request post;
    post.method = "POST";
    post.url = std::move(request.events_url);
    post.headers = {{"Content-Type", "application/json"},
                    {"Authorization", "Bearer " + request.api_key},
                    {"ZanthAgent", request.agent_header}};
    // The request was taken by value, so its events can be moved into the batch instead of copied.
    post.body = encode_batch(EventBatch{std::move(request.hostname), std::move(request.uuid), std::move(request.events)});
    post.time_limit = std::chrono::duration_cast<std::chrono::milliseconds>(kSyncEventsLimit);
    // An empty text means the request can be built; checking first avoids starting a loop for one
    // that can't.
    if (auto problem = client::request_problem(post); !problem.empty()) {
        return "Could not build send events request: " + problem;
    }

    auto loop = async::EventLoop::create();
    if (!loop) return "Unable to start an event loop to send events: " + loop.error();
    auto client = client::create_http_client((*loop)->executor());
    // The calling thread is held here until the exchange ends.
    auto response = async::block_on(**loop, client.send(std::move(post)));
    if (!response) return "There was a problem with the request: " + response.error().message;
    // Other success codes, such as 202, count as failures too.
    if (response->status != 200) return "Failed to send events, got status code " + client::status_display(response->status);
    return std::nullopt;
}

}  // namespace zanthagent::agent::eventsender
