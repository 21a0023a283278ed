// Paths of tens of thousands of components in both trees over path components: a rule filed that
// deep and the directories discovered for an open that deep are built, looked up, copied and
// freed on a thread with a host thread's stack.
#include <gtest/gtest.h>

#include "agent/eventsender/event_sender.h"
#include "events/file_access.h"
#include "features/file_access/discovered_directories.h"
#include "features/file_access/path_discovery_task.h"
#include "file_access_fixture.h"
#include "small_stack.h"

namespace zanthagent::features::file_access {
namespace {

using testing::InspectorUnderTest;
using testing::open_request;
using testing::outcomes;
using testing::policy;
using zanthagent::testing::run_on_small_stack;

constexpr auto Read = FileAccessModeInternal::Read;
constexpr auto Write = FileAccessModeInternal::Write;

// "/d/d/.../d" with `depth` names.
std::string deep_path(std::size_t depth) {
    std::string path;
    path.reserve(depth * 2);
    for (std::size_t i = 0; i < depth; ++i) path += "/d";
    return path;
}

std::string read_open(const std::string& path) {
    return R"({"file_path":")" + path + R"(","dir_classification":"Unknown","mode":"Read"})";
}

TEST(DeepPaths, RuleTreeWithADeepRuleOnAHostStack) {
    constexpr std::size_t kDepth = 50'000;
    const std::string deep = deep_path(kDepth);
    run_on_small_stack([&] {
        const std::string lfi = R"({"policy_id":"lfi","version":1,"enabled":true,"data":{"read_rules":[
            {"action":"report","rule_id":"root","os_path":"/"},
            {"action":"block","rule_id":"deep","os_path":")" + deep + R"("}]}})";
        auto under_test = std::make_unique<InspectorUnderTest>(policy(lfi), false);
        const struct {
            std::string path;
            const char* rule;
            FileAccessAction action;
        } rows[] = {
            {deep + "/file", "deep", FileAccessAction::Block},
            {deep, "deep", FileAccessAction::Block},
            {deep_path(kDepth - 1) + "/other", "root", FileAccessAction::Report},
            {deep_path(kDepth + 10), "deep", FileAccessAction::Block},
        };
        for (const auto& row : rows) {
            EXPECT_EQ(outcomes(under_test->inspector->apply(open_request(read_open(row.path)))),
                      (std::vector<FileAccessApplyResults>{{row.rule, row.action, Read}}))
                << row.path.size() / 2 << " names";
        }

        // A copy holds the same rules and outlives its original.
        auto rules = FileAccessInspector::build_rules(policy(lfi).data->read_rules, *under_test->logger);
        ASSERT_TRUE(rules);
        FileAccessRuleTrie copy = *rules;
        rules.reset();
        const auto request = open_request(read_open(deep + "/file"));
        const auto components = request.file_path.components();
        EXPECT_EQ(get_matching_rule_helper(copy, request, components, Read),
                  (FileAccessApplyResults{"deep", FileAccessAction::Block, Read}));

        // A policy update replaces the inspector: the deep tree is freed on this thread.
        under_test.reset();
    });
}

TEST(DeepPaths, DiscoveredDirectoriesOfADeepOpenOnAHostStack) {
    constexpr std::size_t kDepth = 400'000;
    run_on_small_stack([&] {
        const auto path = util::path::OSComparablePathBuf::from(deep_path(kDepth), util::path::PathStyle::Posix);
        const auto components = path.components();
        const std::span<const std::string_view> directory(components.data(), components.size() - 1);

        auto seen = std::make_unique<DiscoveredDirectoryTrie>();
        EXPECT_EQ(seen->enter(directory, Read), DiscoveredDirectoryTrie::Entry::NewDirectory);
        EXPECT_EQ(seen->enter(directory, Read), DiscoveredDirectoryTrie::Entry::Seen);
        EXPECT_EQ(seen->child_count(directory.first(kDepth / 2)), 1u);
        EXPECT_EQ(seen->child_count(directory), 0u);

        DiscoveredDirectoryTrie copy = *seen;
        seen.reset();
        EXPECT_EQ(copy.enter(directory, Write), DiscoveredDirectoryTrie::Entry::NewMode);

        // The background task that keeps such a tree: it reports the directory and is freed with
        // the agent.
        auto [tx, rx] = agent::channel::bounded<PathDiscoveryRecord>(kPathDiscoveryCapacity);
        auto [events_tx, events_rx] = agent::channel::bounded<events::EventPtr>(16);
        auto logger = std::make_shared<zanthagent::testing::RecordingLogger>();
        auto task = std::make_unique<FilePathDiscoveryTask>(
            agent::eventsender::RefactoredEventSender(std::move(events_tx), "key", logger), std::move(rx), logger);
        ASSERT_EQ(tx.try_send(PathDiscoveryRecord{path, DirectoryClassification::Temp, Read}),
                  agent::channel::SendStatus::Ok);
        EXPECT_EQ(task->drain(), 1u);
        auto event = events_rx.try_recv();
        ASSERT_TRUE(event);
        EXPECT_EQ(dynamic_cast<const events::file_access::LFIPathDiscoveryEvent&>(**event).directory.native().size(),
                  (kDepth - 1) * 2);
        task.reset();
    });
}

}  // namespace
}  // namespace zanthagent::features::file_access
