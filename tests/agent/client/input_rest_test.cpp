/*
 * Runs the input-rest client against a fake HTTP service and compares the recorded requests and
 * the log lines in full. The fixture builds the client from a URL with a surplus path and query,
 * so the request targets also show that both were dropped. Sending or uploading first returns a
 * result that tells whether the request could be built. The test then moves the pending request
 * into run(), and reads what the service recorded after that. Client and test share one logger, so
 * the line written at creation counts in later comparisons.
 */
#include "agent/client/input_rest.h"

#include <chrono>
#include <cstdlib>
#include <unistd.h>

#include <gtest/gtest.h>

#include "client_fixture.h"
#include "recording_logger.h"

namespace zanthagent::agent::client::input_rest {
namespace {

namespace zt = zanthagent::testing;
using logging::Level;

constexpr const char* kUuid = "0b3e5d2a-8c1f-4e9a-9b7d-2f6c1a4e8d90";

class InputRestTest : public zt::ClientTest {
protected:
    InputRestClient make(std::string api_key = "k1") {
        // The path "/ignored" and the query "?x=1" must not survive: the base URL keeps what
        // precedes them and ends in a single slash.
        auto client = InputRestClient::create(service_.http_url() + "/ignored?x=1", std::move(api_key), "app1", "JVMAgent 5.0.2",
                                              kUuid, executor(), logger_);
        // Unwraps without a check, so make() is for input that create() accepts. The test of a bad
        // URL calls create() itself.
        return std::move(client.value());
    }

    std::vector<std::string> logged(Level level) const {
        std::vector<std::string> out;
        for (const auto& r : logger_->records()) {
            // The target is matched as well as the level, so lines that other code writes to the
            // same logger cannot upset the exact comparisons.
            if (r.level == level && r.target == "zanthagent::agent::client::input_rest") out.push_back(r.message);
        }
        return out;
    }

    // Headers of a recorded request other than Host and Content-Length.
    static std::vector<std::pair<std::string, std::string>> own_headers(const zt::RecordedRequest& request, bool keep_length) {
        // Keeps the order and any repeats of the received headers, so an added, doubled or
        // reordered header fails the comparison.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& h : request.headers) {
            // Host is left out because it depends on where the fake service listens.
            // Content-Length is kept on request, for the upload, whose length has to match the
            // file.
            if (h.first != "Host" && (keep_length || h.first != "Content-Length")) out.push_back(h);
        }
        return out;
    }

    std::shared_ptr<zt::RecordingLogger> logger_ = std::make_shared<zt::RecordingLogger>();
    zt::FakeService service_;
};

TEST_F(InputRestTest, CreationReducesTheUrlOrFails) {
    const auto client = make();
    EXPECT_EQ(client.base_url().as_str(), service_.http_url() + "/");
    EXPECT_EQ(logged(Level::Debug), std::vector<std::string>{"Creating an input-rest client with the endpoint " + service_.http_url() + "/"});

    // A bare host name has no scheme and so is not an absolute URL. The failure comes back as an
    // error text, before any client exists.
    auto bad = InputRestClient::create("input.example.com", "k", "a", "JVMAgent 5.0.2", kUuid, executor(), logger_);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Failed to parse url: relative URL without a base");
}

TEST_F(InputRestTest, PostsEventsWithExactlyTheThreeHeaders) {
    auto client = make();
    std::vector<std::string> captured;
    client.set_capture_sender([&](const std::string& body) -> Result<std::monostate, std::string> {
        captured.push_back(body);
        // The capture receiver fails here on purpose: the post must still go out, and the failure
        // must show up as one error line and nothing more.
        return Err{std::string("receiver gone")};
    });
    const std::string body = R"({"hostname":"h","uuid":"u","events":[]})";
    auto pending = client.send_events_json(body);
    ASSERT_TRUE(pending);
    const auto response = run(std::move(*pending));
    ASSERT_TRUE(response) << response.error().message;

    const auto seen = service_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/v1/app/app1/server_agent");
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(own_headers(seen[0], false), (std::vector<std::pair<std::string, std::string>>{
                                               {"Content-Type", "application/json"},
                                               {"Authorization", "Bearer k1"},
                                               {"ZanthAgent", "JVMAgent 5.0.2"},
                                           }));
    EXPECT_EQ(captured, std::vector<std::string>{body});
    const std::string url = service_.http_url() + "/api/v1/app/app1/server_agent";
    // Three lines, in this order: the first comes from make(), the other two from the send.
    EXPECT_EQ(logged(Level::Debug), (std::vector<std::string>{"Creating an input-rest client with the endpoint " + service_.http_url() + "/",
                                                              "Sending events to " + url, "Sending events: " + body}));
    EXPECT_EQ(logged(Level::Error), std::vector<std::string>{"Failed to send request body to capture channel: receiver gone"});
}

TEST_F(InputRestTest, AKeyThatWouldBreakTheHeadersFailsTheRequestBeforeSending) {
    // The line break in the key would end the Authorization header and start a second one,
    // X-Other.
    const auto client = make("k1\r\nX-Other: 1");
    const auto pending = client.send_events_json("{}");
    // There is no pending request to run, so the refusal is known before the network is involved.
    ASSERT_FALSE(pending);
    EXPECT_EQ(logged(Level::Error), std::vector<std::string>{"Failed to create event-sending request: invalid request header Authorization"});
}

TEST_F(InputRestTest, UploadsADiagnosticsPackage) {
    // mkstemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/zanth-diag-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string package = "tar.gz bytes";
    ASSERT_EQ(write(fd, package.data(), package.size()), static_cast<ssize_t>(package.size()));
    close(fd);
    const auto client = make();
    // 2024-01-02 03:04:05 UTC
    const auto at = std::chrono::sys_seconds(std::chrono::seconds(1704164645));
    auto pending = client.upload_diagnostics(std::move(FileBody::open(path).value()), at);
    // The name is removed before the request runs, so the upload has to work from the file opened
    // above and cannot go back to the path.
    unlink(path);
    ASSERT_TRUE(pending);
    ASSERT_TRUE(run(std::move(*pending)));

    const auto seen = service_.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The time passed in becomes the batch id in UTC without separators: 03:04:05 on 2 January
    // 2024 gives 20240102T030405.
    const std::string target = std::string("/api/v1/app/app1/server_agent/") + kUuid + "/diagnostics?batch_id=20240102T030405";
    EXPECT_EQ(seen[0].target, target);
    EXPECT_EQ(seen[0].body, package);
    // The length is part of the comparison here: the 12 bytes of "tar.gz bytes" must be announced
    // as 12.
    EXPECT_EQ(own_headers(seen[0], true), (std::vector<std::pair<std::string, std::string>>{
                                              {"Content-Type", "application/octet-stream"},
                                              {"Authorization", "Bearer k1"},
                                              {"ZanthAgent", "JVMAgent 5.0.2"},
                                              {"Content-Length", std::to_string(package.size())},
                                          }));
    EXPECT_EQ(logged(Level::Info), std::vector<std::string>{"Uploading diagnostics package to " + service_.http_url() + target});
}

}  // namespace
}  // namespace zanthagent::agent::client::input_rest
