// Starting logging, the line layout, and rolling log files (also across processes).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "agent/logging/appender.h"
#include "agent/logging/line_format.h"
#include "agent/logging/main_logger.h"
#include "manual_clock.h"

namespace zanthagent::agent::logging {
namespace {

namespace fs = std::filesystem;
using config::model::internal::LogConfig;
using config::model::internal::LogDestination;

// Runs loggers and file appenders against real files, pipes and devices and reads back what
// arrived. The fixture gives a test an empty directory of its own, and the suite names below are
// aliases of it. Start-up and layout are tested through init_loggers, while rolling and failed
// writes go straight to an appender. A roll moves the numbered archives up by one, guarded by a
// roll.lock file in the same directory. Tests that redirect a standard stream put it back, and
// those that need other processes or a changed signal mask fork children.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running at the same time out of each
        // other's directories.
        dir_ = fs::temp_directory_path() /
               ("zanth_log_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an earlier run that ended early would otherwise be taken for archives or
        // locks.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file that cannot be opened reads as an empty string, so absence has to be checked with
    // fs::exists.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Text after the last newline still comes back as a line, so a record cut short at the end of
    // a file is not hidden.
    static std::vector<std::string> lines(const fs::path& p) {
        std::vector<std::string> out;
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    fs::path dir_;
};

using Logging = TempDir;

TEST_F(Logging, StartUpOutcomes) {
    LogConfig disabled;
    disabled.enabled = false;
    // A usable directory is configured on purpose: its absence afterwards shows that disabled
    // logging leaves the file system alone.
    disabled.dir = dir_ / "never";
    auto noop = init_loggers("5.0.2", disabled);
    ASSERT_TRUE(noop);
    EXPECT_EQ((*noop)->debug(), "NoOpLogger");
    for (auto l : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) EXPECT_FALSE((*noop)->enabled(l));
    EXPECT_FALSE(fs::exists(dir_ / "never"));

    LogConfig no_dir;
    auto missing = init_loggers("5.0.2", no_dir);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "No configured log directory: Could not create file loggers");

    // A regular file in the place of a parent directory makes creation fail even for a privileged
    // user, whom permission bits would not stop. The temporary stream closes the file at the end
    // of the statement.
    std::ofstream(dir_ / "file") << "x";
    LogConfig under_file;
    under_file.dir = dir_ / "file" / "logs";
    auto blocked = init_loggers("5.0.2", under_file);
    ASSERT_FALSE(blocked);
    // The rest of the message comes from the failed creation, so only the fixed beginning is
    // compared.
    EXPECT_THAT(blocked.error().to_string(), ::testing::StartsWith("Failed to create the configured log directory: "));

    LogConfig files;
    files.dir = dir_ / "a" / "b";
    files.level = Level::Debug;
    auto ok = init_loggers("5.0.2", files);
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)->debug(), "MainLogger { log_level: DEBUG }");
    // Both files exist as soon as logging has started, before any record is written.
    EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "zanth.log"));
    EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "zanth_agent_payloads.log"));
}

TEST_F(Logging, FileLinesFollowTheLayoutAndThresholds) {
    LogConfig c;
    c.dir = dir_;
    c.filename = "main.log";
    // This threshold holds for log but not for log_payload: the payload line below is written with
    // the level INFO although Info is disabled.
    c.level = Level::Warn;
    auto logger = init_loggers("5.0.2", c);
    ASSERT_TRUE(logger);
    (*logger)->log(Level::Info, "zanthagent::agent", "dropped");
    (*logger)->log(Level::Warn, "zanthagent::agent", "kept");
    (*logger)->log_payload("zanthagent::agent::eventsender", "{\"a\":1}");
    EXPECT_FALSE((*logger)->enabled(Level::Info));
    EXPECT_TRUE((*logger)->enabled(Level::Error));

    const std::string pid = std::to_string(::getpid());
    // The fraction is either absent or exactly 3, 6 or 9 digits long, and the offset from UTC is
    // always written with a colon.
    const std::string date = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)";
    auto main_lines = lines(dir_ / "main.log");
    ASSERT_EQ(main_lines.size(), 1u);
    // The match covers the whole line, so stray text before or after it fails too. The thread
    // reads as "main" because the test body logs from the thread that started the process.
    EXPECT_TRUE(std::regex_match(main_lines[0], std::regex(date + R"( \[5\.0\.2 )" + pid + R"( main\] zanthagent::agent WARN kept)")))
        << main_lines[0];
    auto payload_lines = lines(dir_ / "zanth_agent_payloads.log");
    ASSERT_EQ(payload_lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(payload_lines[0],
                                 std::regex(date + R"( \[5\.0\.2 )" + pid + R"( main\] zanthagent::agent::eventsender INFO \{"a":1\})")))
        << payload_lines[0];
}

TEST_F(Logging, StandardOutputLinesCarryTheLoggerTag) {
    // Text still buffered by stdio would otherwise be written into the capture file after the
    // switch.
    fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    auto out_path = dir_ / "stdout.txt";
    int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    {
        // The inner scope destroys the logger before the descriptor is put back, so whatever it
        // writes falls into the file.
        LogConfig c;
        c.destination = LogDestination::StdOut;
        auto logger = init_loggers("5.0.2", c);
        ASSERT_TRUE(logger);
        // A separate thread takes the name, leaving the test's own thread untouched. Joining it at
        // once fixes the order of the two captured lines; the second thread sets no name and shows
        // up as "unnamed".
        std::thread([&] {
            set_current_thread_name("zanth-event-loop");
            (*logger)->log(Level::Error, "zanthagent::agent::async", "boom");
        }).join();
        std::thread([&] { (*logger)->log_payload("zanthagent::x", "payload"); }).join();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fd);
    // Standard output is back in place by now, so failures of these checks appear in the normal
    // test output.
    auto got = lines(out_path);
    ASSERT_EQ(got.size(), 2u);
    const std::string pid = std::to_string(::getpid());
    EXPECT_THAT(got[0], ::testing::EndsWith(" [zanth_agent 5.0.2 " + pid + " zanth-event-loop] zanthagent::agent::async ERROR boom"));
    EXPECT_THAT(got[1], ::testing::EndsWith(" [zanth_agent_payloads 5.0.2 " + pid + " unnamed] zanthagent::x INFO payload"));
}

TEST(LineFormat, FractionOfASecondInTheShortestExactWidth) {
    using namespace std::chrono;
    // A whole number of seconds, so any fraction printed comes from the case alone.
    const auto base = system_clock::from_time_t(1'600'000'000);
    // The width grows in steps of three digits until the value is exact: 500000 microseconds are
    // 500 milliseconds and need only ".500", while a single nanosecond needs all nine digits.
    const std::pair<nanoseconds, std::string> cases[] = {
        {nanoseconds(0), ""}, {milliseconds(123), ".123"}, {microseconds(123456), ".123456"},
        {nanoseconds(1), ".000000001"}, {microseconds(500000), ".500"},
    };
    for (const auto& [frac, text] : cases) {
        // The cast keeps the 1 ns case only where system_clock counts in nanoseconds.
        auto s = format_local_time(base + duration_cast<system_clock::duration>(frac));
        // The inner replacement escapes the dot of the expected fraction so that it matches only a
        // dot. Date and hour are left as digit patterns because they depend on the local time
        // zone.
        EXPECT_TRUE(std::regex_match(s, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)" + std::regex_replace(text, std::regex(R"(\.)"), R"(\.)") + R"([+-]\d\d:\d\d)")))
            << s << " for " << frac.count();
    }
}

using Rolling = TempDir;

TEST_F(Rolling, SizeZeroRollsEveryRecordIntoNineArchives) {
    auto a = RollingFileAppender::open(dir_ / "z.log", 0);
    ASSERT_TRUE(a);
    for (int i = 0; i < 12; ++i) (*a)->write("line " + std::to_string(i) + "\n");
    // Each record lands in a fresh file, which is then rolled; .1 is the newest.
    EXPECT_EQ(read(dir_ / "z.log.1"), "line 11\n");
    EXPECT_EQ(read(dir_ / "z.log.9"), "line 3\n");
    EXPECT_FALSE(fs::exists(dir_ / "z.log.10"));
    // The lock is held only for the length of a roll and removed afterwards.
    EXPECT_FALSE(fs::exists(dir_ / "roll.lock"));
}

TEST_F(Rolling, MissingArchivesAreSkippedAndPresentOnesMoveUp) {
    std::ofstream(dir_ / "z.log.1") << "one\n";
    std::ofstream(dir_ / "z.log.5") << "five\n";
    // The limit is 4 bytes. "current" with its newline is 8 bytes and rolls right after it is
    // written, while "ab" with its newline is 3 bytes and stays in the live file.
    auto a = RollingFileAppender::open(dir_ / "z.log", 4);
    ASSERT_TRUE(a);
    (*a)->write("current\n");
    EXPECT_EQ(read(dir_ / "z.log.1"), "current\n");
    EXPECT_EQ(read(dir_ / "z.log.2"), "one\n");
    // The gap from .2 to .4 does not end the shifting: .5 still moves to .6, and .1 moves to .2 to
    // make room for the live file.
    EXPECT_EQ(read(dir_ / "z.log.6"), "five\n");
    EXPECT_FALSE(fs::exists(dir_ / "z.log.5"));
    // The next record reopens the path.
    (*a)->write("ab\n");
    EXPECT_EQ(read(dir_ / "z.log"), "ab\n");
}

TEST_F(Rolling, AFreshLockSkipsTheRollAndAStaleOneIsTakenOver) {
    const auto lock = dir_ / "roll.lock";
    // The file is empty and newly written; its modification time is what makes it count as held by
    // another writer.
    std::ofstream(lock) << "";
    auto a = RollingFileAppender::open(dir_ / "z.log", 4);
    ASSERT_TRUE(a);
    (*a)->write("first line\n");
    (*a)->write("second line\n");
    // Both records exceed the 4 byte limit, but with the lock held elsewhere the roll is put off
    // and the file keeps growing, so no record is lost.
    EXPECT_FALSE(fs::exists(dir_ / "z.log.1"));
    EXPECT_EQ(read(dir_ / "z.log"), "first line\nsecond line\n");

    // A lock left by a writer that died long ago.
    fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    (*a)->write("third\n");
    // The roll that was put off takes all three lines into one archive, since it moves the file as
    // a whole.
    EXPECT_EQ(read(dir_ / "z.log.1"), "first line\nsecond line\nthird\n");
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(Rolling, SeveralProcessesShareOneLogWithoutTornLines) {
    constexpr int kProcesses = 4;
    constexpr int kLines = 1500;
    const auto path = dir_ / "shared.log";
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child opens its own appender after the fork, so the writers share only the path and
        // the lock file. A child leaves through _exit, which skips the test framework and the
        // fixture's TearDown that would delete the directory under the others.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto a = RollingFileAppender::open(path, 8 * 1024);
            if (!a) ::_exit(2);
            for (int i = 0; i < kLines; ++i) {
                (*a)->write("writer " + std::to_string(p) + " line " + std::to_string(i) + " " + std::string(40, 'x') + "\n");
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t c : children) {
        int status = 0;
        // All children must have ended before the directory is listed, or a roll could rename
        // files during the listing.
        ASSERT_EQ(::waitpid(c, &status, 0), c);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::regex well_formed(R"(writer [0-3] line \d+ x{40})");
    int files = 0;
    std::size_t total = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const auto name = entry.path().filename().string();
        // Allows the live file and archives .1 to .9 only, so a leftover lock or a tenth archive
        // fails here.
        ASSERT_TRUE(std::regex_match(name, std::regex(R"(shared\.log(\.[1-9])?)"))) << "unexpected file " << name;
        ++files;
        for (const auto& l : lines(entry.path())) {
            EXPECT_TRUE(std::regex_match(l, well_formed)) << name << ": " << l;
            ++total;
        }
    }
    EXPECT_LE(files, 10);
    // The total cannot be compared with the 6000 lines written: at up to 60 bytes each they come
    // to about 360 kB, while ten files of roughly 8 KiB hold about 80 kB, so the older lines have
    // been rolled away.
    EXPECT_GT(total, 0u);
    EXPECT_FALSE(fs::exists(dir_ / "roll.lock"));
}

using LogSinks = TempDir;

// This process's standard error goes to a file while it lives.
class StandardErrorTo {
public:
    // The original descriptor is duplicated in the initializer, before dup2 replaces it. The
    // opened descriptor can be closed afterwards because standard error now refers to the same
    // file.
    explicit StandardErrorTo(const fs::path& file) : saved_(::dup(STDERR_FILENO)) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StandardErrorTo(const StandardErrorTo&) = delete;
    StandardErrorTo& operator=(const StandardErrorTo&) = delete;
    ~StandardErrorTo() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    // An owned duplicate of the original standard error, kept open until the destructor has put it
    // back.
    int saved_;
};

// A device that refuses every record (as a full file system does) has its failures printed at most
// once a second, each line with the count held back since the one before and the rest when the
// appender closes; a device that takes the records prints nothing.
TEST_F(LogSinks, ADeviceThatRefusesRecordsPrintsAtMostOneLineASecond) {
    using namespace std::chrono_literals;
    testing::ManualClock clock;
    const auto err = dir_ / "stderr.txt";
    {
        // Must be declared before the appenders: they are destroyed first and print their
        // remaining counts while standard error still goes to the file.
        StandardErrorTo capture(err);
        // On Linux, /dev/full fails each write with ENOSPC, and /dev/null accepts each one and
        // discards it.
        auto full = RollingFileAppender::open("/dev/full", 1 << 20, clock.now());
        auto null = RollingFileAppender::open("/dev/null", 1 << 20, clock.now());
        ASSERT_TRUE(full && null);
        // At each time, a burst of records.
        const std::pair<std::chrono::milliseconds, int> bursts[] = {
            {0ms, 200}, {999ms, 50}, {1000ms, 1}, {1500ms, 10}, {5000ms, 1}, {5200ms, 3},
        };
        // At 0 ms the first of 200 failures prints and 199 are held back; the 50 at 999 ms make
        // that 249, reported at 1000 ms. The 10 from 1500 ms are reported at 5000 ms. The 3 from
        // 5200 ms wait until the appender closes, and that line carries no error text because no
        // single failure writes it.
        for (const auto& [at, records] : bursts) {
            clock.at(at);
            for (int i = 0; i < records; ++i) {
                (*full)->write("record " + std::to_string(i) + "\n");
                (*null)->write("record " + std::to_string(i) + "\n");
            }
        }
    }
    const std::string refused = "log writer: failed to write /dev/full: No space left on device (os error 28)";
    EXPECT_EQ(lines(err), (std::vector<std::string>{refused, refused + " (249 more)", refused + " (10 more)",
                                                    "log writer: failed to write /dev/full (3 more)"}));
}

// A write to a pipe whose reader has gone fails without the SIGPIPE that would end the host; the
// calling thread's signal mask, and a SIGPIPE the host holds pending itself, stay as they were.
TEST_F(LogSinks, APipeWhoseReaderHasGoneRaisesNoSignalInTheHost) {
    const auto pipe = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* label;
        bool blocked;
        bool pending;
    } rows[] = {{"SIGPIPE not blocked", false, false}, {"blocked", true, false}, {"blocked and pending", true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto err = dir_ / "stderr.txt";
        // A child takes the risk: if the signal did get through, it would end the child and not
        // the test run, and the changed signal mask goes away with it.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The exit status names the check that failed.
            const StandardErrorTo capture(err);
            sigset_t only_pipe;
            sigemptyset(&only_pipe);
            sigaddset(&only_pipe, SIGPIPE);
            // The signal has to be blocked before it is raised, or it would end the child at once
            // instead of staying pending.
            if (row.blocked) ::pthread_sigmask(SIG_BLOCK, &only_pipe, nullptr);
            if (row.pending) ::pthread_kill(::pthread_self(), SIGPIPE);
            // A non-blocking open for reading succeeds without a writer, and with this reader
            // present the appender can open its end without waiting. Closing the reader before the
            // write is what makes that write fail with EPIPE.
            const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            auto appender = RollingFileAppender::open(pipe, 1 << 20);
            if (reader < 0 || !appender) ::_exit(2);
            ::close(reader);
            (*appender)->write("lost\n");
            sigset_t mask;
            ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            // A null new set makes the call before this only read the mask, which must be as the
            // row set it up.
            if ((sigismember(&mask, SIGPIPE) == 1) != row.blocked) ::_exit(3);
            sigset_t pending;
            ::sigpending(&pending);
            // In the row that blocks the signal with none pending, a SIGPIPE left behind by the
            // write would show here. In the last row, the host's own pending signal must not have
            // been consumed along with it.
            if ((sigismember(&pending, SIGPIPE) == 1) != row.pending) ::_exit(4);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        // The child leaves through _exit without running destructors, so this line must have been
        // printed when the write failed. The capture truncates the file for each row, which is why
        // exactly one line is expected.
        EXPECT_EQ(lines(err),
                  std::vector<std::string>{"log writer: failed to write " + pipe.string() + ": Broken pipe (os error 32)"});
    }
}

// Devices and pipes have no size to roll by: with a size limit of 0 every record still reaches the
// pipe's reader, and the pipe stays where it is.
TEST_F(LogSinks, APipeIsNeverRolled) {
    const auto pipe = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reader must be open before the appender opens the pipe for writing, and it must not wait
    // for a writer itself.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    {
        auto a = RollingFileAppender::open(pipe, 0);
        ASSERT_TRUE(a);
        // Three short records fit in the pipe's buffer, so the writes finish although nobody is
        // reading yet.
        for (int i = 0; i < 3; ++i) (*a)->write("record " + std::to_string(i) + "\n");
    }
    char buf[256];
    // All the records are already in the pipe, so one read returns them together and in order.
    const ssize_t n = ::read(reader, buf, sizeof buf);
    ::close(reader);
    // A failed read gives -1, which is turned into length 0 so that the comparison fails cleanly
    // instead of building a string of enormous size.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "record 0\nrecord 1\nrecord 2\n");
    // A roll would have renamed the pipe to pipe.1 and left a regular file or nothing at its path.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_FALSE(fs::exists(dir_ / "pipe.1"));
}

}  // namespace
}  // namespace zanthagent::agent::logging
