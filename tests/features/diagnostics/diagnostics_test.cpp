/*
 * Checks how diagnostics packages are named, requested and built. The name tests compare
 * archive_name with literal text, and the request test drives update_last_requested from several
 * threads and then reads the queue behind it. The package tests give Diagnostics no queue, call
 * build_package directly and read the archive back through the tar command. They keep inputs and
 * archive below one TempDir, so leftovers of a build can be looked for there.
 */
#include "features/diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "diagnostics_fixture.h"
#include "recording_logger.h"
#include "small_stack.h"

namespace zanthagent::features::diagnostics {
namespace {

using agent::logging::Level;

// A default-constructed value, so a test can work out the expected archive name from a second
// call.
config::model::internal::Uuid test_uuid() {
    config::model::internal::Uuid uuid;
    return uuid;
}

TEST(DiagnosticsName, TimeInUtcThenTheAgentUuid) {
    EXPECT_EQ(archive_name(kRequested, "00000000-0000-4000-8000-000000000001"),
              "zanth_diagnostics_20210305T140709_00000000-0000-4000-8000-000000000001.tar.gz");
    using namespace std::chrono;
    // The last nanosecond of year 9999: the fraction has to be cut off, since rounding
    // 23:59:59.999999999 up would carry into a five-digit year.
    EXPECT_EQ(archive_name(util::UtcInstant(sys_days(9999y / December / 31) + 23h + 59min + 59s, 999'999'999), "u"),
              "zanth_diagnostics_99991231T235959_u.tar.gz");
}

// The time given to new_ is the baseline, and a request counts only when strictly later: one
// second before it and the very same time are both refused.
TEST(DiagnosticsRequests, OnlyNewerRequestsQueueOneBuildEach) {
    auto [tx, rx] = agent::channel::bounded<DiagnosticsPackage>(10);
    const auto start = kRequested;
    auto diagnostics = Diagnostics::new_(start, config_with_secrets(), std::move(tx), test_uuid(), nullptr);
    EXPECT_FALSE(diagnostics->update_last_requested(start - std::chrono::seconds(1)));
    EXPECT_FALSE(diagnostics->update_last_requested(start));
    // Many updates carrying the same newer request: one build.
    std::atomic<int> started{0};
    // Eight threads race with the same time, start plus 5 s. The one that moves the last requested
    // time forward gets true, the other seven false, so the sum of the results is 1.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] { started += diagnostics->update_last_requested(start + std::chrono::seconds(5)); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(started.load(), 1);
    auto queued = rx.try_recv();
    ASSERT_TRUE(queued.has_value());
    // An empty archive path marks a package that is still to be built: the update only queues the
    // request with its time.
    EXPECT_TRUE(queued->archive.empty());
    EXPECT_EQ(queued->requested, start + std::chrono::seconds(5));
    // A second package here would mean that a losing thread had queued one as well.
    EXPECT_FALSE(rx.try_recv().has_value());
}

TEST(DiagnosticsPackage, ArchiveHoldsLogsCacheAndRedactedConfiguration) {
    TempDir temp;
    // Lies beside logs and cache, not in them, so it could enter the package only through the
    // symlink or the application log path set below.
    const auto outside = temp.path / "outside.txt";
    write_file(outside, "not for the package");
    write_file(temp.path / "logs" / "agent.log", "log line\n");
    write_file(temp.path / "logs" / "old" / "agent.1.log", "older line\n");
    fs::create_symlink(outside, temp.path / "logs" / "link.log");
    // Points back at the parent of logs: a copy that followed it would go through
    // logs/loop/logs/loop and so on without end.
    fs::create_directory_symlink(temp.path, temp.path / "logs" / "loop");
    write_file(temp.path / "cache" / "policies.json", "{}");
    auto config = config_with_secrets();
    config.log_config.dir = temp.path / "logs";
    config.cache_dir = temp.path / "cache";
    // A path named by the service is recorded, never packaged.
    auto diagnostics = Diagnostics::new_(kRequested - std::chrono::hours(1), config, std::nullopt, test_uuid(), nullptr);
    diagnostics->set_app_log_path(temp.path / "outside.txt");

    // The second argument is the directory that receives the archive.
    auto archive = diagnostics->build_package(kRequested, temp.path);
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(archive->filename().string(), archive_name(kRequested, test_uuid().to_string()));
    struct stat st {};
    ASSERT_EQ(::stat(archive->c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone,
    // as the package holds logs and configuration.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The exact listing also proves absences: neither link.log nor loop appears. Each configured
    // directory keeps its own name below its section, hence logs under agent_logs and cache/cache.
    EXPECT_EQ(command_output("tar -tzf '" + archive->string() + "' | sort"),
              "zanth_diagnostics/\n"
              "zanth_diagnostics/agent_config.json\n"
              "zanth_diagnostics/agent_logs/\n"
              "zanth_diagnostics/agent_logs/logs/\n"
              "zanth_diagnostics/agent_logs/logs/agent.log\n"
              "zanth_diagnostics/agent_logs/logs/old/\n"
              "zanth_diagnostics/agent_logs/logs/old/agent.1.log\n"
              "zanth_diagnostics/cache/\n"
              "zanth_diagnostics/cache/cache/\n"
              "zanth_diagnostics/cache/cache/policies.json\n");
    const std::string config_json =
        command_output("tar -xzOf '" + archive->string() + "' zanth_diagnostics/agent_config.json");
    // One search covers every secret of config_with_secrets, and the next check makes sure that
    // values were replaced, not that the file came out empty.
    EXPECT_EQ(config_json.find("secret"), std::string::npos) << config_json;
    EXPECT_NE(config_json.find("\"<REDACTED>\""), std::string::npos);
    EXPECT_EQ(command_output("tar -xzOf '" + archive->string() + "' zanth_diagnostics/agent_logs/logs/agent.log"),
              "log line\n");
    // The private working directory is gone.
    for (const auto& entry : fs::directory_iterator(temp.path)) {
        // rfind with position 0 is a prefix test. The finished archive shares the prefix but ends
        // in .gz, so only a leftover working directory or unfinished file makes the condition
        // true.
        EXPECT_EQ(entry.path().filename().string().rfind("zanth_diagnostics_", 0) == 0 &&
                      entry.path().extension() != ".gz",
                  false)
            << entry.path();
    }
}

// The package is built on the thread that applies the policy update, a host thread among them: a
// log directory nested two hundred levels deep is copied and archived within its stack.
TEST(DiagnosticsPackage, DeepLogDirectoryIsPackagedOnAHostStack) {
    TempDir temp;
    fs::path deep = temp.path / "logs";
    // Tracks the path inside the archive in step with the one on disk, so that tar can be asked
    // for the innermost file by its full name.
    std::string inside = "zanth_diagnostics/agent_logs/logs";
    for (int i = 0; i < 200; ++i) {
        deep /= "d";
        inside += "/d";
    }
    write_file(deep / "agent.log", "deep line\n");
    auto config = config_with_secrets();
    config.log_config.dir = temp.path / "logs";
    auto diagnostics = Diagnostics::new_(kRequested, config, std::nullopt, test_uuid(), nullptr);
    std::optional<fs::path> archive;
    // Only the build runs on the small stack; the result comes out through the captured optional,
    // and the checks run on the test's own stack.
    testing::run_on_small_stack([&] { archive = diagnostics->build_package(kRequested, temp.path); });
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(command_output("tar -xzOf '" + archive->string() + "' '" + inside + "/agent.log'"), "deep line\n");
    // Counts directory entries ending in /d/, one for each nested level. The file itself ends in
    // agent.log and is not counted.
    EXPECT_EQ(command_output("tar -tzf '" + archive->string() + "' | grep -c '/d/$'"), "200\n");
}

TEST(DiagnosticsPackage, WithoutDirectoriesOnlyTheConfigurationAndTheSkipMessages) {
    TempDir temp;
    auto logger = std::make_shared<testing::RecordingLogger>();
    auto diagnostics = Diagnostics::new_(kRequested, config_with_secrets(), std::nullopt, test_uuid(), logger);
    auto archive = diagnostics->build_package(kRequested, temp.path);
    ASSERT_TRUE(archive.has_value());
    // A section without a configured directory leaves no empty folder in the archive.
    EXPECT_EQ(command_output("tar -tzf '" + archive->string() + "' | sort"),
              "zanth_diagnostics/\nzanth_diagnostics/agent_config.json\n");
    std::vector<std::string> debug;
    for (const auto& r : logger->records()) {
        if (r.level == Level::Debug) debug.push_back(r.message);
    }
    EXPECT_NE(std::find(debug.begin(), debug.end(), "No log dir configured, skipping logs"), debug.end());
    EXPECT_NE(std::find(debug.begin(), debug.end(), "No cache dir configured, skipping cache"), debug.end());
    // An archive of that name already there is never overwritten: the next build takes the next
    // free name.
    const std::string first = read_file(*archive);
    // Same time and same uuid give the same name, which the first archive still occupies, so this
    // build must take number 1 and leave the first file's bytes as they were.
    auto second = diagnostics->build_package(kRequested, temp.path);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->filename().string(), archive_name(kRequested, test_uuid().to_string(), 1));
    EXPECT_EQ(read_file(*archive), first);
}

// The number goes between the uuid and the extension; without one, no suffix is written, as the
// first name test shows.
TEST(DiagnosticsName, ANumberedNameKeepsTheTimeAndTheUuid) {
    EXPECT_EQ(archive_name(kRequested, "00000000-0000-4000-8000-000000000001", 2),
              "zanth_diagnostics_20210305T140709_00000000-0000-4000-8000-000000000001_2.tar.gz");
}

}  // namespace
}  // namespace zanthagent::features::diagnostics
