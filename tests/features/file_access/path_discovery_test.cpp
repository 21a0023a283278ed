// Path discovery: each directory reported once per mode, within the caps on records per pass,
// directories tracked and subdirectories per directory; fed by the inspector's offers.
#include <gtest/gtest.h>

#include "agent/async/event_loop_task_context.h"
#include "agent/eventsender/event_sender.h"
#include "event_loop_fixture.h"
#include "events/file_access.h"
#include "features/file_access/path_discovery_task.h"
#include "file_access_fixture.h"

namespace zanthagent::features::file_access {
namespace {

using agent::logging::Level;
using util::path::OSComparablePathBuf;
using util::path::PathStyle;

constexpr auto Read = FileAccessModeInternal::Read;
constexpr auto Write = FileAccessModeInternal::Write;

class PathDiscoveryTest : public zanthagent::testing::LoopTest {
protected:
    PathDiscoveryTest() {
        // Records travel from offers_ through the task to events_, so a test offers, drains and
        // then reads. The event queue must hold everything sent between two reads; 20000 is more
        // than the 12001 directories of the largest test.
        auto [tx, rx] = agent::channel::bounded<PathDiscoveryRecord>(kPathDiscoveryCapacity);
        auto [events_tx, events_rx] = agent::channel::bounded<events::EventPtr>(20000);
        offers_.emplace(std::move(tx));
        events_ = std::move(events_rx);
        task_.emplace(agent::eventsender::RefactoredEventSender(std::move(events_tx), "key", logger_), std::move(rx),
                      logger_);
    }

    void offer(std::string_view path, FileAccessModeInternal mode, PathStyle style = PathStyle::Posix,
               DirectoryClassification dir = DirectoryClassification::Home) {
        ASSERT_EQ(offers_->try_send(PathDiscoveryRecord{OSComparablePathBuf::from(path, style), dir, mode}),
                  agent::channel::SendStatus::Ok);
    }

    // Drains the queue completely and lists the events sent, as "Read <directory> <file name>".
    std::vector<std::string> discover() {
        // One drain() takes a limited batch, so it is repeated until a pass takes nothing.
        while (task_->drain() > 0) {
        }
        return sent();
    }

    std::vector<std::string> sent() {
        std::vector<std::string> out;
        while (auto event = events_.try_recv()) {
            // A cast by reference throws on an event of another type, so such an event fails the
            // test rather than being skipped.
            const auto& e = dynamic_cast<const events::file_access::LFIPathDiscoveryEvent&>(**event);
            out.push_back(std::string(e.mode == Read ? "Read " : "Write ") + e.directory.native() + " " +
                          e.file_name.native());
        }
        return out;
    }

    std::shared_ptr<zanthagent::testing::RecordingLogger> logger_ =
        std::make_shared<zanthagent::testing::RecordingLogger>();
    // Optional so that a test can drop it and leave the task with a queue that has no senders.
    std::optional<PathDiscoverySender> offers_;
    agent::eventsender::EventQueueReceiver events_;
    std::optional<FilePathDiscoveryTask> task_;
};

using Lines = std::vector<std::string>;

TEST_F(PathDiscoveryTest, EachDirectoryOncePerMode) {
    const struct {
        const char* path;
        FileAccessModeInternal mode;
        Lines expected;
    } steps[] = {
        {"/srv/app/conf/a.xml", Read, {"Read /srv/app/conf a.xml"}},
        {"/srv/app/conf/b.xml", Read, {}},
        {"/srv/app/conf/c.xml", Write, {"Write /srv/app/conf c.xml"}},
        {"/srv/app/conf/d.xml", Write, {}},
        {"/srv/app/conf/a.xml", Read, {}},
        // A parent that was only passed through is a directory of its own.
        {"/srv/app/run.sh", Write, {"Write /srv/app run.sh"}},
        {"/srv/app/conf/sub/e.xml", Read, {"Read /srv/app/conf/sub e.xml"}},
        // No grandparent directory.
        {"/a.txt", Read, {}},
        {"/", Read, {}},
        {"relative/dir/x", Read, {}},
        {"/tmp/x", Read, {"Read /tmp x"}},
    };
    // The steps build on each other, since the task remembers directories: b.xml is silent only
    // because a.xml came before.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.path);
        offer(step.path, step.mode);
        EXPECT_EQ(discover(), step.expected);
    }
    // The four are /srv/app/conf, /srv/app, /srv/app/conf/sub and /tmp. A directory seen for both
    // modes counts once, and one that was merely passed through, such as /srv, does not count.
    EXPECT_EQ(task_->tracked(), 4u);
}

TEST_F(PathDiscoveryTest, EventDocument) {
    offer("/srv/app/conf/a.xml", Write, PathStyle::Posix, DirectoryClassification::Framework);
    task_->drain();
    auto event = events_.try_recv();
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->to_json().value(),
              R"({"event_type":"lfi_path_discovery","mode":"Write","directory":"/srv/app/conf","file_name":"a.xml",)"
              R"("path_style":"Unix","dir_type":"Framework"})");
}

TEST_F(PathDiscoveryTest, FedByTheInspectorWhileItsSwitchIsOn) {
    // Gives the inspector a copy of the sender and no policy, so discovery is the only thing it
    // does here.
    FileAccessInspector inspector(std::nullopt, *offers_, true, logger_);
    auto open = [&](std::string_view path, std::string_view mode) {
        inspector.apply(testing::open_request(R"({"file_path":")" + std::string(path) +
                                              R"(","dir_classification":"Runtime","mode":")" + std::string(mode) +
                                              "\"}"));
    };
    open("/data/new/f.bin", "ReadWrite");
    EXPECT_EQ(discover(), (Lines{"Read /data/new f.bin", "Write /data/new f.bin"}));
    inspector.set_send_discovery(false);
    open("/data/other/g.bin", "Read");
    EXPECT_EQ(discover(), Lines{});
    inspector.set_send_discovery(true);
    // Shares its directory with g.bin, opened while the switch was off. That it is reported shows
    // the earlier open was not offered, so the directory was still unknown to the task.
    open("/data/other/h.bin", "Read");
    EXPECT_EQ(discover(), (Lines{"Read /data/other h.bin"}));
}

TEST_F(PathDiscoveryTest, SubdirectoriesOfOneDirectoryAreCapped) {
    for (int i = 0; i < 200; ++i) offer("/data/d" + std::to_string(i) + "/f", Read);
    EXPECT_EQ(discover().size(), 200u);
    // 200 tracked below /data: the 201st is still entered, then no more.
    offer("/data/d200/f", Read);
    // The limit is tested before a directory is added: with 200 present, d200 passes and makes
    // 201, after which the test fails for further directories directly below /data.
    EXPECT_EQ(discover(), (Lines{"Read /data/d200 f"}));
    offer("/data/x/f", Read);
    offer("/data/d0/f", Write);  // the check comes before the directory is looked up
    EXPECT_EQ(discover(), Lines{});
    // The cap is per directory: deeper and other directories go on.
    offer("/data/d5/deeper/f", Read);
    offer("/other/x/f", Read);
    EXPECT_EQ(discover(), (Lines{"Read /data/d5/deeper f", "Read /other/x f"}));
}

TEST_F(PathDiscoveryTest, TrackedDirectoriesAreCapped) {
    // 12001 directories spread so that no directory holds more than 200 of them.
    auto path = [](int i) { return "/t/" + std::to_string(i / 100) + "/" + std::to_string(i % 100) + "/f"; };
    for (int i = 0; i <= static_cast<int>(kMaxTrackedDirectories); ++i) {
        offer(path(i), Read);
        // Emptying the queue along the way keeps it from filling up: between two rounds it takes
        // at most 5000 records.
        if (i % 5000 == 0) discover();
    }
    discover();
    EXPECT_EQ(task_->tracked(), kMaxTrackedDirectories + 1);
    offer(path(20000), Read);
    // Its directory is already tracked for reads, yet the new mode is not reported either, because
    // past the total cap the lookup is not reached.
    offer(path(0), Write);
    EXPECT_EQ(discover(), Lines{});
}

TEST_F(PathDiscoveryTest, OnePassTakesAtMostTwoHundredRecords) {
    for (int i = 0; i < 250; ++i) offer("/p/" + std::to_string(i) + "/f", Read);
    EXPECT_EQ(task_->drain(), kDiscoveryRecordsPerPass);
    EXPECT_EQ(sent().size(), 200u);
    // The count is of records taken, not of events: the cap on subdirectories lets only one of
    // these 50, /p/200, in below /p.
    EXPECT_EQ(task_->drain(), 50u);
    EXPECT_EQ(task_->drain(), 0u);
}

TEST_F(PathDiscoveryTest, WindowsDirectoriesDifferingInCaseAreOne) {
    offer("C:\\App\\Conf\\a.xml", Read, PathStyle::Windows);
    offer("c:\\app\\conf\\b.xml", Read, PathStyle::Windows);
    offer("c:/APP/conf/c.xml", Write, PathStyle::Windows);
    offer("\\\\srv\\share\\logs\\x.log", Read, PathStyle::Windows);
    offer("C:\\a.txt", Read, PathStyle::Windows);
    offer("\\\\srv\\share\\x.log", Read, PathStyle::Windows);
    // Events carry the spelling of the record that caused them, with slashes turned into
    // backslashes, so the write shows c:\APP\conf although the directory was first seen as
    // C:\App\Conf. A drive or a share is a root: C:\a.txt and \\srv\share\x.log lie directly in
    // one and have no grandparent, so they give nothing.
    EXPECT_EQ(discover(), (Lines{"Read C:\\App\\Conf a.xml", "Write c:\\APP\\conf c.xml",
                                 "Read \\\\srv\\share\\logs x.log"}));
}

TEST_F(PathDiscoveryTest, QueueWithoutSendersIsLoggedOnce) {
    offer("/a/b/c", Read);
    offers_.reset();
    // Waiting records are still taken.
    EXPECT_EQ(task_->drain(), 1u);
    // The first drain that finds the queue empty and without senders logs the error; the one after
    // it stays silent.
    EXPECT_EQ(task_->drain(), 0u);
    EXPECT_EQ(task_->drain(), 0u);
    EXPECT_EQ(sent(), (Lines{"Read /a/b c"}));
    const auto records = logger_->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Error);
    EXPECT_EQ(records[0].target, "zanthagent::features::file_access");
    EXPECT_EQ(records[0].message, "Error in path discovery receiver. Disconnected");
}

TEST_F(PathDiscoveryTest, PassDrainsThenPauses) {
    auto [stop_tx, stop_rx] = agent::async::oneshot::channel<agent::async::Unit>();
    auto context = std::make_unique<agent::async::EventLoopTaskContext>(logger_, std::move(stop_rx));
    offer("/srv/a/x", Read);
    const auto start = std::chrono::steady_clock::now();
    // Runs on a clone, since the context is needed again for the second run.
    EXPECT_TRUE(run(task_->run(context->box_clone())));
    // The pass takes its records first and then waits, so a run lasts at least the pause.
    EXPECT_GE(std::chrono::steady_clock::now() - start, kDiscoveryPause);
    EXPECT_EQ(sent(), (Lines{"Read /srv/a x"}));
    // Once the agent stops, the pause ends at once.
    ASSERT_TRUE(stop_tx.send(agent::async::Unit{}));
    EXPECT_TRUE(run(task_->run(std::move(context))));
}

}  // namespace
}  // namespace zanthagent::features::file_access
