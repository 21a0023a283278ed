// The policy cache against real files: what creation reads, when updates rewrite the file, its
// layout and mode, failures with their log lines, and concurrent updates.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/recording_logger.h"
#include "json/indent.h"
#include "policies/policy_cache.h"
#include "policy_set_text.h"

namespace zanthagent::policies {
namespace {

namespace fs = std::filesystem;
using agent::logging::Level;
using testing::RecordingLogger;

// Opened in binary so the comparison is byte for byte. A file that cannot be opened gives an empty
// string, so an unexpectedly empty result may mean a missing file.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content. Opening follows links, so tests that plant a link write its target
// first and create the link afterwards.
void write_text(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Uses lstat so that a link is examined itself and not its target. The mask drops the file type
// and keeps the permission bits with setuid, setgid and sticky, so the result compares directly
// with values such as 0600.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Runs `body` where file permissions apply: in a child process that gave up root, when the tests
// run as root. `body` returns whether its own checks passed.
template <class F>
bool run_unprivileged(F body) {
    // Without root the permissions already apply, so the body runs in this process and no child is
    // needed.
    if (::geteuid() != 0) return body();
    // Root bypasses permission checks, and giving up root cannot be undone, so it happens in a
    // child and the parent keeps its rights for the clean-up. An EXPECT that fails in the child
    // does not reach the parent's result, so the body must return its verdict.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: once the user id has changed, the process no longer has the right
        // to change its group. Exit code 2 means the rights could not be dropped, and it counts as
        // a failure just like 1. Using _exit skips the exit handlers inherited from the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal did not exit normally and so counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives each test a private directory tree under /tmp with an empty cache directory, the path
// where the cache file for app1 belongs, and a logger that records what the cache writes. Tests
// that change permissions rely on TearDown to restore enough of them for removal.
class PolicyCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be a writable array, because mkdtemp replaces the X characters in place with the
        // name it chose.
        char tmpl[] = "/tmp/zanth-cache-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // mkdtemp creates the directory for its owner alone. Reading and searching are opened to
        // others so that the child of run_unprivileged, under another user id, can reach the files
        // below it.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        dir_ = root_ / "cache";
        fs::create_directory(dir_);
        // The name ends in the application name that make passes on, so changing one means
        // changing the other.
        file_ = dir_ / "zanth.cache.app1";
    }
    void TearDown() override {
        std::error_code ec;
        // A test may leave the cache directory without write permission, and its entries could
        // then not be removed. Both calls take an error code, so a failing clean-up does not
        // throw.
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }

    // At least one of the two paths must be given, because new_ returns no cache without any. It
    // uses the current logger_, so a test that wants a clean record replaces logger_ before
    // calling this.
    PolicyCache make(std::optional<fs::path> dir, std::optional<fs::path> preload = std::nullopt) {
        auto cache = PolicyCache::new_(dir, std::move(preload), "app1", logger_);
        EXPECT_TRUE(cache.has_value());
        return std::move(*cache);
    }

    // Filters by level and keeps the order of logging. On the way it checks the target of each
    // record, including those of other levels.
    std::vector<std::string> messages(Level level) const {
        std::vector<std::string> out;
        for (const auto& r : logger_->records()) {
            EXPECT_EQ(r.target, "zanthagent::policies");
            if (r.level == level) out.push_back(r.message);
        }
        return out;
    }

    // Names in the cache directory other than the cache file: temporary files left behind.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (e.path() != file_) out.push_back(e.path().filename());
        }
        return out;
    }

    // Adds quotes without escaping anything, which is enough for the paths these tests use.
    std::string quoted(const fs::path& p) const {
        std::string out(1, '"');
        out += p.native();
        out += '"';
        return out;
    }

    fs::path root_, dir_, file_;
    // Tests that make several caches assign a fresh logger in between, so that counts and
    // positions refer to the latest cache alone.
    std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
};

// With neither a cache directory nor a preload file there is no cache object, and nothing is
// logged.
TEST_F(PolicyCacheTest, NothingToReadOrWrite) {
    EXPECT_FALSE(PolicyCache::new_(std::nullopt, std::nullopt, "app1", logger_).has_value());
    EXPECT_TRUE(logger_->records().empty());
    // The application name goes into the file name as it is, here with its space.
    EXPECT_EQ(PolicyCache::generate_cache_file_path("/var/cache", "a b"), fs::path("/var/cache/zanth.cache.a b"));
}

// A missing file is normal on a first run: it is logged at Debug, and nothing is held until the
// first update.
TEST_F(PolicyCacheTest, CacheDirectoryWithoutFileYet) {
    auto cache = make(dir_);
    EXPECT_EQ(cache.held_policies(), nullptr);
    EXPECT_EQ(cache.cache_file_path(), file_);
    EXPECT_EQ(messages(Level::Debug), (std::vector<std::string>{"Policy cache file does not exist at " + file_.string(),
                                                                "Zanth cache file path is Some(" + quoted(file_) + ")"}));
    // The first update writes whatever its last_id.
    auto next = cache.update(set_of("{}"));
    // The received set has no last_id, which elsewhere counts as unchanged, yet it is written
    // because nothing was held before.
    EXPECT_EQ(read_text(file_), "{}");
    ASSERT_NE(next.held_policies(), nullptr);
    EXPECT_EQ(next.cache_file_path(), file_);
}

// The file here is spaced by hand and ends in a newline, so reading does not depend on the layout
// the cache itself writes.
TEST_F(PolicyCacheTest, ReadsTheCacheFileAtCreation) {
    write_text(file_, "{\n  \"last_id\": 5,\n  \"patches\": {\"a\": 1}\n}\n");
    auto cache = make(dir_);
    ASSERT_NE(cache.held_policies(), nullptr);
    EXPECT_EQ(*cache.held_policies(), set_of(R"({"last_id":5,"patches":{"a":1}})"));
    auto debug = messages(Level::Debug);
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(debug[0], "Reading policy cache from: " + quoted(file_));
    auto trace = messages(Level::Trace);
    // The full set goes to Trace only. Its text is the pretty debug form wrapped in Ok( ), which
    // indents the members by eight spaces instead of four.
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_TRUE(trace[0].starts_with("Policy loaded from disk: Ok(\n    PoliciesDataUntyped {\n        last_id: Some(\n"
                                     "            5,\n        ),\n        appsensor: None,\n"))
        << trace[0];
    EXPECT_TRUE(trace[0].ends_with("        canaries: None,\n    },\n)")) << trace[0];
}

// Unreadable content must not prevent creation: the error is logged, nothing is held, and the file
// stays until an update replaces it.
TEST_F(PolicyCacheTest, CorruptCacheFileIsLoggedAndLaterOverwritten) {
    write_text(file_, R"({"last_id": "x"})");
    auto cache = make(dir_);
    EXPECT_EQ(cache.held_policies(), nullptr);
    EXPECT_EQ(messages(Level::Error),
              (std::vector<std::string>{
                  "Error reading policy cache file invalid type: string \"x\", expected u64 at line 1 column 15"}));
    EXPECT_EQ(read_text(file_), R"({"last_id": "x"})");  // left as it was
    cache.update(set_of(R"({"last_id":1})"));
    // The update starts from nothing, so the file now holds just the received set.
    EXPECT_EQ(read_text(file_), "{\n  \"last_id\": 1\n}");
}

// When a preload file is named it alone is read, while writes go to the cache directory if there
// is one.
TEST_F(PolicyCacheTest, PreloadFileWinsAndIsNeverWritten) {
    const fs::path preload = root_ / "preload.json";
    // Carries last_id 9 and a cmdi member so that it would show in the results below if it were
    // read after all.
    write_text(file_, R"({"last_id":9,"cmdi":{}})");
    // Missing preload file: nothing is held, even though a readable cache file exists.
    auto cache = make(dir_, preload);
    EXPECT_EQ(cache.held_policies(), nullptr);
    EXPECT_EQ(messages(Level::Debug)[0], "Policy cache file does not exist at " + preload.string());
    cache.update(set_of(R"({"last_id":1})"));
    // The id dropped from 9 to 1 and cmdi is gone, which shows that the old cache content took no
    // part in the merge.
    EXPECT_EQ(read_text(file_), "{\n  \"last_id\": 1\n}");
    EXPECT_FALSE(fs::exists(preload));

    // Preload file only: read, merged in memory, never written.
    write_text(preload, R"({"last_id":3,"login":"L"})");
    // A new logger, so the positions checked below do not count the first cache's records.
    logger_ = std::make_shared<RecordingLogger>();
    auto preloaded = make(std::nullopt, preload);
    ASSERT_NE(preloaded.held_policies(), nullptr);
    EXPECT_EQ(preloaded.held_policies()->last_id, 3u);
    EXPECT_FALSE(preloaded.cache_file_path().has_value());
    EXPECT_EQ(messages(Level::Debug).back(), "Zanth cache file path is None");
    // The ids are equal (3 and 3), so writing is skipped, but dlp still joins the held set.
    auto same = preloaded.update(set_of(R"({"last_id":3,"dlp":"D"})"));
    EXPECT_EQ(messages(Level::Debug).back(), "Skipping writing to cache");
    auto newer = same.update(set_of(R"({"last_id":4,"login":"L2"})"));
    // Id 4 beats 3, so L2 replaces L. The dlp member comes from the previous step, whose merge
    // stayed in memory.
    EXPECT_EQ(newer.held_policies()->to_json_text(), R"({"last_id":4,"login":"L2","dlp":"D"})");
    // After two updates the preload file still has its original bytes.
    EXPECT_EQ(read_text(preload), R"({"last_id":3,"login":"L"})");
}

// Merging and writing are decided separately. The held set takes in whatever is new, but the file
// is rewritten only if the received last_id differs from the held one.
TEST_F(PolicyCacheTest, RewriteOnlyWhenLastIdChanges) {
    struct Row {
        const char* held;
        const char* received;
        bool rewrites;
        const char* merged;
    };
    // A missing id on both sides counts as equal, and a missing id against 7 counts as different.
    // In the last row the received id 5 loses to 7 and the merged id stays 7, yet the file is
    // rewritten. So the comparison is with the received id, not with the merged one.
    const Row rows[] = {
        {R"({"last_id":7,"appsensor":"A"})", R"({"last_id":7,"cmdi":"C"})", false,
         R"({"last_id":7,"appsensor":"A","cmdi":"C"})"},
        {R"({"appsensor":"A"})", R"({"cmdi":"C"})", false, R"({"appsensor":"A","cmdi":"C"})"},
        {R"({"last_id":7,"appsensor":"A"})", R"({"cmdi":"C"})", true, R"({"last_id":7,"appsensor":"A","cmdi":"C"})"},
        {R"({"appsensor":"A"})", R"({"last_id":7,"appsensor":"B"})", true, R"({"last_id":7,"appsensor":"B"})"},
        {R"({"last_id":7,"appsensor":"A"})", R"({"last_id":5,"appsensor":"B","dlp":"D"})", true,
         R"({"last_id":7,"appsensor":"A","dlp":"D"})"},
    };
    for (const auto& row : rows) {
        write_text(file_, row.held);
        // Starts the records afresh for each row, so that the last Debug message belongs to this
        // row's update.
        logger_ = std::make_shared<RecordingLogger>();
        auto next = make(dir_).update(set_of(row.received));
        EXPECT_EQ(next.held_policies()->to_json_text(), row.merged) << row.held << " + " << row.received;
        const bool skipped = !messages(Level::Debug).empty() && messages(Level::Debug).back() == "Skipping writing to cache";
        EXPECT_EQ(skipped, !row.rewrites) << row.held << " + " << row.received;
        // The held text is compact and a rewrite is indented, so even a rewrite with equal content
        // would show up here.
        EXPECT_EQ(read_text(file_), row.rewrites ? json::indent(row.merged) : std::string(row.held));
    }
}

// Removes the cache directory first, so the update has to create the target directory together
// with its missing ancestors.
TEST_F(PolicyCacheTest, FileLayoutModeAndNoLeftovers) {
    fs::remove(dir_);
    const fs::path deep = dir_ / "a" / "b";  // created with its ancestors
    auto cache = PolicyCache::new_(deep, std::nullopt, "app1", logger_);
    ASSERT_TRUE(cache);
    auto next = cache->update(set_of(R"({"patches":{},"last_id":5,"appsensor":{"b":1,"a":[]},"dlp":[true,"x"]})"));
    const fs::path written = deep / "zanth.cache.app1";
    // The members appear in the set's own order, not in that of the input, and keys inside a
    // member are sorted. Empty containers stay on one line, and there is no newline at the end.
    EXPECT_EQ(read_text(written),
              "{\n  \"last_id\": 5,\n  \"appsensor\": {\n    \"a\": [],\n    \"b\": 1\n  },\n  \"patches\": {},\n"
              "  \"dlp\": [\n    true,\n    \"x\"\n  ]\n}");
    // The policies are readable and writable by the owner alone.
    EXPECT_EQ(mode_of(written), 0600u);
    // One entry in the directory means that no temporary file was left next to the cache file.
    EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 1);
    EXPECT_EQ(messages(Level::Debug).back(), "Writing policy cache to: Some(" + quoted(written) + ")");
    EXPECT_TRUE(messages(Level::Error).empty());
    // Read back at the next creation.
    auto again = PolicyCache::new_(deep, std::nullopt, "app1", logger_);
    // The written file must give back the same set, which ties the writer to the reader used at
    // creation.
    EXPECT_EQ(*again->held_policies(), *next.held_policies());
}

// If the new file cannot be written, the old one stays intact and the update still takes effect in
// memory.
TEST_F(PolicyCacheTest, ReadOnlyDirectoryKeepsThePreviousFile) {
    write_text(file_, R"({"last_id":1})");
    // Leaves reading and searching (0555) but no writing, so the old file can be read but no entry
    // can be created in its directory.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const bool ok = run_unprivileged([&] {
        // The body may run in a forked child, whose records the parent never sees, so it has its
        // own logger and reports through its return value.
        auto logger = std::make_shared<RecordingLogger>();
        auto cache = PolicyCache::new_(dir_, std::nullopt, "app1", logger);
        if (!cache) return false;
        auto next = cache->update(set_of(R"({"last_id":2})"));
        bool logged = false;
        for (const auto& r : logger->records()) {
            // Assigns instead of accumulating, so the last Error record has to be the expected
            // one. Code 13 is EACCES.
            if (r.level == Level::Error) logged = r.message == "Error writing policy cache: Permission denied (os error 13)";
        }
        // The new id 2 is held although the file still has 1, and the returned value remembers
        // that the failure was logged.
        return logged && next.write_error_logged() && next.held_policies()->last_id == 2u;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(read_text(file_), R"({"last_id":1})");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PolicyCacheTest, ReadOnlyLeftoverTemporaryFileIsRemoved) {
    // The temporary name contains the process id and the thread id. The update below must
    // therefore run on this same thread to meet the planted file.
    const fs::path temp = PolicyCache::temp_file_path(file_);
    EXPECT_EQ(temp.parent_path(), dir_);
    EXPECT_EQ(temp.filename().string(), ".zanth.cache.app1-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(::gettid()) + ".tmp");
    write_text(temp, "half a document");
    // A read-only file cannot simply be reopened for writing without root, so the update has to
    // remove it and create its own.
    fs::permissions(temp, fs::perms::owner_read);
    make(dir_).update(set_of(R"({"last_id":3})"));
    EXPECT_EQ(read_text(file_), "{\n  \"last_id\": 3\n}");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(messages(Level::Error).empty());
    // The result converts to true on an error, and a file that is already gone is not an error.
    EXPECT_FALSE(PolicyCache::cleanup_temp_file(temp));  // nothing there: success
}

TEST_F(PolicyCacheTest, LeftoverOfTheProcessWideTemporaryNameIsRemoved) {
    // ".zanth.cache.app1-<pid>.tmp": the name a rewrite of an earlier run with this process id used.
    const fs::path leftover = dir_ / (".zanth.cache.app1-" + std::to_string(::getpid()) + ".tmp");
    write_text(leftover, "half a document");
    fs::permissions(leftover, fs::perms::owner_read);
    make(dir_).update(set_of(R"({"last_id":3})"));
    EXPECT_EQ(read_text(file_), "{\n  \"last_id\": 3\n}");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(messages(Level::Error).empty());
}

// What is not a regular file of at most 64 MiB is not read: it is logged like a file that
// cannot be read, and nothing is held.
TEST_F(PolicyCacheTest, OnlyARegularFileOfAtMost64MiBIsRead) {
    const fs::path big = root_ / "big.json";
    write_text(big, "");
    // 64 shifted left by 20 is 67108864 bytes, and one more is the smallest size that must be
    // refused.
    fs::resize_file(big, (std::uintmax_t{64} << 20) + 1);  // sparse: no disk space taken
    fs::create_directory(root_ / "a-directory");
    const struct {
        fs::path preload;
        std::string cause;
    } rows[] = {
        {big, " is larger than 64 MiB"},
        {root_ / "a-directory", " is not a regular file"},
        {"/dev/null", " is not a regular file"},
    };
    for (const auto& row : rows) {
        logger_ = std::make_shared<RecordingLogger>();
        // Creation succeeds with nothing held, so a refused file does not stop the caller.
        EXPECT_EQ(make(std::nullopt, row.preload).held_policies(), nullptr) << row.preload;
        EXPECT_EQ(messages(Level::Error),
                  std::vector<std::string>{"Error reading policy cache file " + quoted(row.preload) + row.cause});
    }
    // The cache file itself, through a link.
    fs::create_symlink("/dev/null", file_);
    logger_ = std::make_shared<RecordingLogger>();
    EXPECT_EQ(make(dir_).held_policies(), nullptr);
    EXPECT_EQ(messages(Level::Error),
              std::vector<std::string>{"Error reading policy cache file " + quoted(file_) + " is not a regular file"});
}

// Only nothing at the path (links followed) is a missing file, logged at Debug; whatever else
// keeps the file from being read is a read error, logged at Error. Nothing is held either way.
TEST_F(PolicyCacheTest, OnlyNothingAtThePathCountsAsMissing) {
    // The two links point at each other, so resolving either one ends in an error instead of an
    // absent target.
    fs::create_symlink("loop-b", root_ / "loop-a");
    fs::create_symlink("loop-a", root_ / "loop-b");
    fs::create_symlink("nowhere", root_ / "dangling");
    write_text(root_ / "plain", "{}");
    fs::create_directory(root_ / "a-directory");
    // Extended in steps of 100 characters and then cut to exactly 5000, beyond the Linux limit of
    // 4096 for a path. Each component stays below the limit of 255 for a name, so the total length
    // is what fails.
    std::string long_path = root_.native();
    while (long_path.size() < 5000) long_path += "/" + std::string(99, 'd');
    long_path.resize(5000);

    // A path below a regular file and a link to nowhere both count as missing, since nothing
    // exists at the end of them. Loops, overlong paths and directories are errors and must show up
    // at Error level.
    const struct {
        const char* what;
        fs::path path;
        bool preload;
        std::string error;  // empty: missing
    } rows[] = {
        {"nothing there", root_ / "absent.json", true, ""},
        {"under a regular file", root_ / "plain" / "x.json", true, ""},
        {"a dangling link", root_ / "dangling", true, ""},
        {"a link loop as the preload file", root_ / "loop-a", true, "Too many levels of symbolic links (os error 40)"},
        {"a link loop as the cache file", file_, false, "Too many levels of symbolic links (os error 40)"},
        {"a 5,000-byte path", long_path, true, "File name too long (os error 36)"},
        {"a directory", root_ / "a-directory", true, quoted(root_ / "a-directory") + " is not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        // Removes the link an earlier row may have planted. The error code takes care of the rows
        // where there is none.
        fs::remove(file_, ec);
        // The link names itself, since a relative target is resolved in the link's own directory.
        // This makes a loop out of one file.
        if (!row.preload) fs::create_symlink(file_.filename(), file_);
        logger_ = std::make_shared<RecordingLogger>();
        const PolicyCache cache = row.preload ? make(std::nullopt, row.path) : make(dir_);
        EXPECT_EQ(cache.held_policies(), nullptr);
        const auto debug = messages(Level::Debug);
        const std::string missing = "Policy cache file does not exist at " + row.path.native();
        // Counts the message instead of looking at a position, as other Debug records stand around
        // it. A missing file has to be reported exactly once, an error not at all.
        EXPECT_EQ(std::count(debug.begin(), debug.end(), missing), row.error.empty() ? 1 : 0);
        EXPECT_EQ(messages(Level::Error),
                  row.error.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{"Error reading policy cache file " + row.error});
    }
}

// A link waiting at the temporary path must be replaced, not written through.
TEST_F(PolicyCacheTest, PlantedLinkAtTheTemporaryPathIsNeitherFollowedNorChmodded) {
    const fs::path victim = root_ / "victim";
    write_text(victim, "keep");
    // Read-only, so that both a changed content and a changed mode of the target would be noticed
    // below.
    fs::permissions(victim, fs::perms::owner_read);
    fs::create_symlink(victim, PolicyCache::temp_file_path(file_));
    make(dir_).update(set_of(R"({"last_id":4})"));
    EXPECT_EQ(read_text(file_), "{\n  \"last_id\": 4\n}");
    EXPECT_EQ(read_text(victim), "keep");
    // Had the mode been set through the link, this would no longer be 0400.
    EXPECT_EQ(mode_of(victim), 0400u);
    EXPECT_TRUE(leftovers().empty());
}

// A value returned by update carries a flag saying that a write failure was already logged. That
// keeps repeated failures quiet, and a success clears it.
TEST_F(PolicyCacheTest, WriteErrorIsLoggedOncePerRunOfFailures) {
    // A regular file where the cache directory should be: the directory cannot be created.
    const fs::path blocked = root_ / "blocked";
    write_text(blocked, "");
    auto cache = PolicyCache::new_(blocked, std::nullopt, "app1", logger_);
    ASSERT_TRUE(cache);
    auto c1 = cache->update(set_of(R"({"last_id":1})"));
    // Continues from c1, not from the first cache, because the flag travels with the returned
    // value.
    auto c2 = c1.update(set_of(R"({"last_id":2})"));
    EXPECT_EQ(messages(Level::Error).size(), 1u);
    EXPECT_TRUE(messages(Level::Error)[0].starts_with("Error writing policy cache: ")) << messages(Level::Error)[0];
    EXPECT_TRUE(c2.write_error_logged());

    // Removes the obstacle, so the next update can create the directory and its write succeeds.
    fs::remove(blocked);
    auto c3 = c2.update(set_of(R"({"last_id":3})"));
    EXPECT_FALSE(c3.write_error_logged());
    EXPECT_EQ(read_text(blocked / "zanth.cache.app1"), "{\n  \"last_id\": 3\n}");

    // Puts a plain file back in place of the directory to bring the failure about again.
    fs::remove_all(blocked);
    write_text(blocked, "");
    auto c4 = c3.update(set_of(R"({"last_id":4})"));
    EXPECT_EQ(messages(Level::Error).size(), 2u);  // a failure after a success is logged again
    EXPECT_TRUE(c4.write_error_logged());
    // The merge goes on in memory through the failures, so the held set has the newest id.
    EXPECT_EQ(c4.held_policies()->last_id, 4u);
}

// Eight threads update one cache value, each with its own member and id. Whatever the order, no
// merge may be lost in memory or on disk.
TEST_F(PolicyCacheTest, ConcurrentUpdatesKeepEveryMerge) {
    const auto cache = make(dir_);
    const std::array<std::string_view, 8> kinds = {"appsensor", "patches", "regex", "cmdi",
                                                   "login",     "dlp",     "canaries", "clickjacking"};
    // Holds the threads back until all of them are started, so that their updates really overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            auto set = set_of(R"({"last_id":)" + std::to_string(i + 1) + R"(,")" + std::string(kinds[i]) + R"(":{}})");
            while (!go.load()) std::this_thread::yield();
            // Every thread updates the same value, as host and background threads may.
            (void)cache.update(std::move(set));
        });
    }
    go = true;
    for (auto& t : threads) t.join();

    auto on_disk = set_of(read_text(file_));
    // The ids run from 1 to 8. The largest wins in any order, and a smaller one that arrives later
    // only adds its member.
    EXPECT_EQ(on_disk.last_id, kinds.size());
    const nlohmann::json everything = on_disk.to_json_value();
    // The file must hold all eight members, so the last write to land has to contain the merges of
    // the other threads.
    for (auto kind : kinds) EXPECT_TRUE(everything.contains(std::string(kind))) << kind << " lost: " << everything;
    // A later update on any value of this cache starts from every merge.
    auto latest = cache.update(set_of("{}"));
    // The value was created before the threads ran, yet an update through it starts from their
    // merges. The current set is therefore shared and not private to each value.
    EXPECT_EQ(*latest.held_policies(), on_disk);
    // Each thread works with its own temporary name, and all of these files must be gone at the
    // end.
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(messages(Level::Error).empty());
}

}  // namespace
}  // namespace zanthagent::policies
