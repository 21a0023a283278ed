#include "reporters/command_injection_reporter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zanthagent::reporters::command_injection_reporter {
namespace {

using features::cmdi::CommandExeInfo;
using features::cmdi::CommandInjectionApplyResults;

// Takes every event; answers like a sender whose queue is full, which the reporter ignores.
struct RecordingSender {
    std::vector<std::unique_ptr<events::Event>> sent;
    bool send(std::unique_ptr<events::Event> event) {
        sent.push_back(std::move(event));
        return false;
    }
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

TEST(CommandInjectionReporter, MatchedResultsSendOneEvent) {
    CommandInjectionApplyResults results;
    results.blocked = true;
    results.commands = {{"ls", 1}, {"rm", 1}, {"id", 0}};
    results.matches = {{"c", std::nullopt}, {"r", "rm"}};
    results.full_commandline = "ls -l; rm x";
    RecordingSender sender;
    EXPECT_EQ(report_cmdi_events(sender, full_info(), results), std::nullopt);
    ASSERT_EQ(sender.sent.size(), 1u);
    // Unsanitised here: the sender sanitises. The method is as given; the path is not carried.
    EXPECT_EQ(*sender.sent[0]->to_json(),
              R"({"event_type":"cmdi","commands":[{"command":"ls","arg_count":1},{"command":"rm","arg_count":1},)"
              R"({"command":"id","arg_count":0}],"blocked":true,"matches":[{"rule_id":"c"},{"rule_id":"r","command":"rm"}],)"
              R"("remote_addr":"10.0.0.1","rid":"route","sid":"sess","uid":"user","uri":"/Run?x=1","m":"POST",)"
              R"("full_commandline":"ls -l; rm x"})");
}

TEST(CommandInjectionReporter, AbsentRequestMembersAreLeftOut) {
    CommandInjectionApplyResults results;
    results.commands = {{"id", 0}};
    results.matches = {{"d", "id"}};
    CommandExeInfo info;
    info.command = "id";
    const auto event = build_cmdi_event(info, results);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event->to_json(),
              R"({"event_type":"cmdi","commands":[{"command":"id","arg_count":0}],"blocked":false,)"
              R"("matches":[{"rule_id":"d","command":"id"}]})");
}

TEST(CommandInjectionReporter, NoMatchNoEvent) {
    CommandInjectionApplyResults results;
    results.full_commandline = "ls";
    RecordingSender sender;
    EXPECT_EQ(report_cmdi_events(sender, full_info(), results), std::nullopt);
    EXPECT_TRUE(sender.sent.empty());
}

}  // namespace
}  // namespace zanthagent::reporters::command_injection_reporter
