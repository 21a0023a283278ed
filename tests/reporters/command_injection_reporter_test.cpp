#include "reporters/command_injection_reporter.h"

#include <gtest/gtest.h>

#include <memory>

#include "events/sanitizer.h"
#include "recording_logger.h"

namespace zanthagent::reporters::command_injection_reporter {
namespace {

using features::cmdi::CommandExeInfo;
using features::cmdi::CommandInjectionApplyResults;

// The agent's event sender on a queue of one, read back here.
class ReporterTest : public ::testing::Test {
protected:
    ReporterTest() {
        auto [tx, rx] = agent::channel::bounded<events::EventPtr>(1);
        sender_.emplace(std::move(tx), "key", logger_);
        receiver_.emplace(std::move(rx));
    }

    // The JSON text of the next queued event, or "none".
    std::string next_event() {
        auto event = receiver_->try_recv();
        return event ? *(*event)->to_json() : "none";
    }

    std::shared_ptr<testing::RecordingLogger> logger_ = std::make_shared<testing::RecordingLogger>();
    std::optional<agent::eventsender::RefactoredEventSender> sender_;
    std::optional<agent::eventsender::EventQueueReceiver> receiver_;
};

CommandExeInfo full_info() {
    CommandExeInfo info;
    info.command = "ls -l; rm x";
    info.method = "POST";
    info.path = "/Run";
    info.remote_address = "10.0.0.1";
    info.route_id = "route";
    info.session_id = "sess";
    info.user_id = "user";
    info.full_uri = "/Run?x=1";
    return info;
}

TEST_F(ReporterTest, MatchedResultsSendOneSanitisedEvent) {
    CommandInjectionApplyResults results;
    results.blocked = true;
    results.commands = {{"ls", 1}, {"rm", 1}, {"id", 0}};
    results.matches = {{"c", std::nullopt}, {"r", "rm"}};
    results.full_commandline = "ls -l; rm x";
    EXPECT_EQ(report_cmdi_events(*sender_, full_info(), results), std::nullopt);
    // The method as given; the request path is not carried.
    EXPECT_EQ(next_event(),
              R"({"event_type":"cmdi","commands":[{"command":"ls","arg_count":1},{"command":"rm","arg_count":1},)"
              R"({"command":"id","arg_count":0}],"blocked":true,"matches":[{"rule_id":"c"},{"rule_id":"r","command":"rm"}],)"
              R"("remote_addr":"10.0.0.1","rid":"route","sid":")" +
                  events::sanitizer::hmac_str("sess", "key") +
                  R"(","uid":"user","uri":"/Run?x=","m":"POST","full_commandline":"ls -l; rm x"})");
    EXPECT_EQ(next_event(), "none");
}

TEST_F(ReporterTest, AbsentRequestMembersAreLeftOut) {
    CommandInjectionApplyResults results;
    results.commands = {{"id", 0}};
    results.matches = {{"d", "id"}};
    CommandExeInfo info;
    info.command = "id";
    EXPECT_EQ(report_cmdi_events(*sender_, info, results), std::nullopt);
    EXPECT_EQ(next_event(), R"({"event_type":"cmdi","commands":[{"command":"id","arg_count":0}],"blocked":false,)"
                            R"("matches":[{"rule_id":"d","command":"id"}]})");
}

TEST_F(ReporterTest, NoMatchNoEvent) {
    CommandInjectionApplyResults results;
    results.full_commandline = "ls";
    EXPECT_EQ(report_cmdi_events(*sender_, full_info(), results), std::nullopt);
    EXPECT_EQ(next_event(), "none");
}

TEST_F(ReporterTest, AFullQueueDropsTheEventWithoutAnError) {
    CommandInjectionApplyResults results;
    results.matches = {{"d", "id"}};
    EXPECT_EQ(report_cmdi_events(*sender_, full_info(), results), std::nullopt);
    EXPECT_EQ(report_cmdi_events(*sender_, full_info(), results), std::nullopt);
    EXPECT_NE(next_event(), "none");
    EXPECT_EQ(next_event(), "none");
    EXPECT_EQ(logger_->records().size(), 1u);
}

}  // namespace
}  // namespace zanthagent::reporters::command_injection_reporter
