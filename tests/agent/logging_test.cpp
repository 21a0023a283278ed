// Starting logging, the line layout, and rolling log files (also across processes).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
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

namespace zanthagent::agent::logging {
namespace {

namespace fs = std::filesystem;
using config::model::internal::LogConfig;
using config::model::internal::LogDestination;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zanth_log_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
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

    std::ofstream(dir_ / "file") << "x";
    LogConfig under_file;
    under_file.dir = dir_ / "file" / "logs";
    auto blocked = init_loggers("5.0.2", under_file);
    ASSERT_FALSE(blocked);
    EXPECT_THAT(blocked.error().to_string(), ::testing::StartsWith("Failed to create the configured log directory: "));

    LogConfig files;
    files.dir = dir_ / "a" / "b";
    files.level = Level::Debug;
    auto ok = init_loggers("5.0.2", files);
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)->debug(), "MainLogger { log_level: DEBUG }");
    EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "zanth.log"));
    EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "zanth_agent_payloads.log"));
}

TEST_F(Logging, FileLinesFollowTheLayoutAndThresholds) {
    LogConfig c;
    c.dir = dir_;
    c.filename = "main.log";
    c.level = Level::Warn;
    auto logger = init_loggers("5.0.2", c);
    ASSERT_TRUE(logger);
    (*logger)->log(Level::Info, "zanthagent::agent", "dropped");
    (*logger)->log(Level::Warn, "zanthagent::agent", "kept");
    (*logger)->log_payload("zanthagent::agent::eventsender", "{\"a\":1}");
    EXPECT_FALSE((*logger)->enabled(Level::Info));
    EXPECT_TRUE((*logger)->enabled(Level::Error));

    const std::string pid = std::to_string(::getpid());
    const std::string date = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)";
    auto main_lines = lines(dir_ / "main.log");
    ASSERT_EQ(main_lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(main_lines[0], std::regex(date + R"( \[5\.0\.2 )" + pid + R"( main\] zanthagent::agent WARN kept)")))
        << main_lines[0];
    auto payload_lines = lines(dir_ / "zanth_agent_payloads.log");
    ASSERT_EQ(payload_lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(payload_lines[0],
                                 std::regex(date + R"( \[5\.0\.2 )" + pid + R"( main\] zanthagent::agent::eventsender INFO \{"a":1\})")))
        << payload_lines[0];
}

TEST_F(Logging, StandardOutputLinesCarryTheLoggerTag) {
    fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    auto out_path = dir_ / "stdout.txt";
    int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    {
        LogConfig c;
        c.destination = LogDestination::StdOut;
        auto logger = init_loggers("5.0.2", c);
        ASSERT_TRUE(logger);
        std::thread([&] {
            set_current_thread_name("zanth-event-loop");
            (*logger)->log(Level::Error, "zanthagent::agent::async", "boom");
        }).join();
        std::thread([&] { (*logger)->log_payload("zanthagent::x", "payload"); }).join();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fd);
    auto got = lines(out_path);
    ASSERT_EQ(got.size(), 2u);
    const std::string pid = std::to_string(::getpid());
    EXPECT_THAT(got[0], ::testing::EndsWith(" [zanth_agent 5.0.2 " + pid + " zanth-event-loop] zanthagent::agent::async ERROR boom"));
    EXPECT_THAT(got[1], ::testing::EndsWith(" [zanth_agent_payloads 5.0.2 " + pid + " unnamed] zanthagent::x INFO payload"));
}

TEST(LineFormat, FractionOfASecondInTheShortestExactWidth) {
    using namespace std::chrono;
    const auto base = system_clock::from_time_t(1'600'000'000);
    const std::pair<nanoseconds, std::string> cases[] = {
        {nanoseconds(0), ""}, {milliseconds(123), ".123"}, {microseconds(123456), ".123456"},
        {nanoseconds(1), ".000000001"}, {microseconds(500000), ".500"},
    };
    for (const auto& [frac, text] : cases) {
        auto s = format_local_time(base + duration_cast<system_clock::duration>(frac));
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
    EXPECT_FALSE(fs::exists(dir_ / "roll.lock"));
}

TEST_F(Rolling, MissingArchivesAreSkippedAndPresentOnesMoveUp) {
    std::ofstream(dir_ / "z.log.1") << "one\n";
    std::ofstream(dir_ / "z.log.5") << "five\n";
    auto a = RollingFileAppender::open(dir_ / "z.log", 4);
    ASSERT_TRUE(a);
    (*a)->write("current\n");
    EXPECT_EQ(read(dir_ / "z.log.1"), "current\n");
    EXPECT_EQ(read(dir_ / "z.log.2"), "one\n");
    EXPECT_EQ(read(dir_ / "z.log.6"), "five\n");
    EXPECT_FALSE(fs::exists(dir_ / "z.log.5"));
    // The next record reopens the path.
    (*a)->write("ab\n");
    EXPECT_EQ(read(dir_ / "z.log"), "ab\n");
}

TEST_F(Rolling, AFreshLockSkipsTheRollAndAStaleOneIsTakenOver) {
    const auto lock = dir_ / "roll.lock";
    std::ofstream(lock) << "";
    auto a = RollingFileAppender::open(dir_ / "z.log", 4);
    ASSERT_TRUE(a);
    (*a)->write("first line\n");
    (*a)->write("second line\n");
    EXPECT_FALSE(fs::exists(dir_ / "z.log.1"));
    EXPECT_EQ(read(dir_ / "z.log"), "first line\nsecond line\n");

    // A lock left by a writer that died long ago.
    fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    (*a)->write("third\n");
    EXPECT_EQ(read(dir_ / "z.log.1"), "first line\nsecond line\nthird\n");
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(Rolling, SeveralProcessesShareOneLogWithoutTornLines) {
    constexpr int kProcesses = 4;
    constexpr int kLines = 1500;
    const auto path = dir_ / "shared.log";
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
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
        ASSERT_EQ(::waitpid(c, &status, 0), c);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::regex well_formed(R"(writer [0-3] line \d+ x{40})");
    int files = 0;
    std::size_t total = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const auto name = entry.path().filename().string();
        ASSERT_TRUE(std::regex_match(name, std::regex(R"(shared\.log(\.[1-9])?)"))) << "unexpected file " << name;
        ++files;
        for (const auto& l : lines(entry.path())) {
            EXPECT_TRUE(std::regex_match(l, well_formed)) << name << ": " << l;
            ++total;
        }
    }
    EXPECT_LE(files, 10);
    EXPECT_GT(total, 0u);
    EXPECT_FALSE(fs::exists(dir_ / "roll.lock"));
}

}  // namespace
}  // namespace zanthagent::agent::logging
