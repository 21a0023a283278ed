#include "reporters/command_injection_reporter.h"

#include <gtest/gtest.h>

#include <memory>

#include "events/sanitizer.h"
#include "recording_logger.h"
#include "util/value_length.h"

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

// The event sender drops an event whose size estimate reaches 2 MiB, so the event of a padded line
// keeps what matters and stays well below that: the matched commands first and at most 1,000
// commands, every match, names no longer than any path, and 64 KiB of the full command line.
TEST_F(ReporterTest, EventsOfHugeCommandLinesStayPostable) {
    constexpr std::size_t kMaxEvent = 2 * 1024 * 1024;
    const auto estimate = [](const events::command_injection_event::CommandInjectionEvent& event) {
        return util::value_length(*event.to_value());
    };
    CommandExeInfo info;
    info.command = "ls;";
    for (int i = 0; i < 17; ++i) info.command += info.command;  // 393,216 bytes
    CommandInjectionApplyResults padded;
    padded.blocked = true;
    padded.commands.assign(120000, {"ls", 0});
    padded.commands.insert(padded.commands.begin() + 70000, {"rm", 1});
    padded.matches = {{"c", std::nullopt}, {"r", "rm"}};
    padded.full_commandline = info.command;
    const auto event = build_cmdi_event(info, padded);
    ASSERT_EQ(event->commands.size(), 1000u);
    EXPECT_EQ(event->commands[0].command, "rm");
    EXPECT_EQ(event->commands[1].command, "ls");
    EXPECT_EQ(event->matches.size(), 2u);
    EXPECT_EQ(event->full_commandline->size(), 64u * 1024);
    EXPECT_LT(estimate(*event), kMaxEvent / 2);

    // A rule without a command matches every command; a name can be as long as the line.
    CommandInjectionApplyResults everything;
    everything.commands.assign(120000, {"x", 0});
    everything.commands[5].command.assign(3 * 1024 * 1024, 'y');
    for (const auto& c : everything.commands) everything.matches.push_back({"default", c.command});
    const auto all = build_cmdi_event(info, everything);
    EXPECT_LT(estimate(*all), kMaxEvent / 2);
    EXPECT_GT(all->matches.size(), 1000u);
    EXPECT_EQ(all->matches[5].command->size(), 4096u);
    EXPECT_EQ(all->commands.size(), 1000u);

    // A line with a few commands keeps them as they are, in their order.
    CommandInjectionApplyResults few;
    few.commands = {{"ls", 0}, {"rm", 1}};
    few.matches = {{"r", "rm"}};
    few.full_commandline.emplace(70 * 1024, 'a');
    few.full_commandline->append("\xc3\xa9");
    const auto kept = build_cmdi_event(info, few);
    ASSERT_EQ(kept->commands.size(), 2u);
    EXPECT_EQ(kept->commands[0].command, "ls");
    EXPECT_EQ(kept->full_commandline->size(), 64u * 1024);
    // A cut never splits a character.
    few.full_commandline = std::string(64 * 1024 - 1, 'a') + "\xc3\xa9";
    EXPECT_EQ(build_cmdi_event(info, few)->full_commandline->size(), 64u * 1024 - 1);
}

}  // namespace
}  // namespace zanthagent::reporters::command_injection_reporter
