// An HTTP client on a private event loop, against a loopback fake service.
#pragma once

#include <memory>
#include <optional>

#include "agent/client/http_client.h"
#include "agent/client/trusted_roots.h"
#include "event_loop_fixture.h"
#include "fake_service.h"

namespace zanthagent::testing {

class ClientTest : public LoopTest {
protected:
    // Clients made by new_client trust the test CA unless told otherwise.
    agent::client::HttpClient new_client(bool trust_test_ca = true) {
        if (trust_test_ca) agent::client::testing::add_trusted_root_for_tests(FakeService::ca_pem());
        auto client = agent::client::create_http_client(executor());
        agent::client::testing::clear_trusted_roots_for_tests();
        return client;
    }

    Result<agent::client::Response, agent::client::HttpError> send(const agent::client::HttpClient& client,
                                                                   agent::client::Request request) {
        return run(client.send(std::move(request)));
    }

    static agent::client::Request get(std::string url) {
        agent::client::Request request;
        request.url = std::move(url);
        return request;
    }
};

}  // namespace zanthagent::testing
