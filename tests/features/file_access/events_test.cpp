// "lfi" events of judged file opens, as the event sender posts them: sanitised like every other
// event (session identifier hashed, query values dropped), with the file's existence at the time.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "agent/eventsender/event_sender.h"
#include "events/sanitizer.h"
#include "file_access_fixture.h"

namespace zanthagent::features::file_access {
namespace {

using testing::open_request;

class FileAccessEventTest : public ::testing::Test {
protected:
    FileAccessEventTest() {
        auto [tx, rx] = agent::channel::bounded<events::EventPtr>(8);
        // The receiver is kept by the fixture, so the test itself plays the part of the background
        // side that reads the queue.
        queue_ = std::move(rx);
        // The sender is optional because its queue end only exists once the constructor body runs.
        // The key must match the one used for the expected sid below.
        sender_.emplace(std::move(tx), "app-hmac-key", agent::logging::noop_logger());
        existing_ = std::filesystem::temp_directory_path() /
                    ("zanth-lfi-event-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before a test asks whether it exists.
        std::ofstream(existing_) << "x";
    }
    ~FileAccessEventTest() override { std::filesystem::remove(existing_); }

    // The JSON text of the event as it reaches the event queue.
    std::string sent(const FileAccessApplyResults& result, std::string_view request_json) {
        sender_->send(result.to_event(open_request(request_json)));
        auto event = queue_.try_recv();
        // Failures come back as text in angle brackets, which cannot equal an expected JSON object
        // and shows the cause in the test output.
        if (!event) return "<nothing sent>";
        auto text = (*event)->to_json();
        return text ? *text : "<" + text.error() + ">";
    }

    agent::eventsender::EventQueueReceiver queue_;
    std::optional<agent::eventsender::RefactoredEventSender> sender_;
    std::filesystem::path existing_;
};

TEST_F(FileAccessEventTest, CarriesTheRequestAndIsSanitised) {
    // The path ends in "/./" on purpose: the event must carry the plain path without it.
    const std::string json = R"({"file_path":")" + existing_.string() + R"(/./","dir_classification":"Temp",)"
                             R"("mode":"ReadWrite","stack_trace":"at X.open","opener_class":"java.io.File",)"
                             R"("remote_address":"10.1.2.3","full_uri":"https://shop.test/cart?item=42&coupon=X1",)"
                             R"("request_path":"/Cart","method":"POST","route_id":"route-7","user_id":"u1",)"
                             R"("session_id":"S-123"})";
    // Computed with the same function the event code offers, so this checks that the identifier is
    // hashed with the sender's key, not the hash itself.
    const std::string sid = events::sanitizer::hmac_str("S-123", "app-hmac-key");
    // The mode comes from the result, Write, not from the request's ReadWrite. The method is
    // lowered to "post", and the stack trace, opener class and request path do not appear in the
    // event.
    EXPECT_EQ(sent({"r1", FileAccessAction::Block, FileAccessModeInternal::Write}, json),
              R"({"event_type":"lfi","remote_addr":"10.1.2.3","rid":"route-7","sid":")" + sid +
                  R"(","uid":"u1","uri":"https://shop.test/cart?item=&coupon=",)"
                  R"("full_uri":"https://shop.test/cart?item=&coupon=","m":"post","blocked":true,"rule_id":"r1",)"
                  R"("file_path":")" + existing_.string() +
                  R"(","mode":"Write","dir_type":"Temp","path_style":"Unix","file_exists":true})");
}

TEST_F(FileAccessEventTest, MinimalRequest) {
    // A session identifier of blanks counts as none, so no sid is written. The unfamiliar
    // classification "Zanth" passes through as text.
    EXPECT_EQ(sent({"", FileAccessAction::Report, FileAccessModeInternal::Read},
                   R"({"file_path":"/no/such/zanth/file","dir_classification":"Zanth","mode":"Read",)"
                   R"("session_id":"  "})"),
              R"({"event_type":"lfi","blocked":false,"rule_id":"","file_path":"/no/such/zanth/file",)"
              R"("mode":"Read","dir_type":"Zanth","path_style":"Unix","file_exists":false})");
}

TEST_F(FileAccessEventTest, PathThatIsNotUtf8FailsToWrite) {
    FileAccessRequest request;
    // The byte 0xff never occurs in valid UTF-8. The request is filled in directly because a JSON
    // document could not carry it, and the dot ends the hex escape.
    request.file_path = util::path::OSComparablePathBuf::from("/tmp/\xff.txt");
    sender_->send(FileAccessApplyResults{"r", FileAccessAction::Block, FileAccessModeInternal::Read}.to_event(request));
    auto event = queue_.try_recv();
    // The event is queued all the same; the bad path only comes to light when the JSON is written.
    ASSERT_TRUE(event);
    auto text = (*event)->to_json();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace zanthagent::features::file_access
