// Log files that are pipes, end to end: each case runs a host in a child process that loads the
// shipped library, and gives it at most 10 seconds; a host still running then is killed and the case
// fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_exec.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The host program with its standard input and output on pipes to the test and its standard error
// in a file.
class Host {
public:
    Host(const std::vector<std::string> &args, const std::vector<std::string> &env, const fs::path &error_file)
        : deadline_(Clock::now() + std::chrono::seconds(10)) {
        HostExec host(ZANTH_LOG_SINK_HOST, args, env);
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        const int err = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A host that ended early must not end the test when it is told to go on.
        ::signal(SIGPIPE, SIG_IGN);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The host as a C program starts: a SIGPIPE would end it.
            ::signal(SIGPIPE, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            host.exec();
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err);
        to_ = in[1];
        from_ = out[0];
    }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;
    ~Host() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
    }

    // The next line the host printed, without its line end; nothing when the host ended first or
    // the deadline passed.
    std::optional<std::string> line() {
        for (;;) {
            if (const auto end = out_.find('\n'); end != std::string::npos) {
                std::string line = out_.substr(0, end);
                out_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            pollfd p{from_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buf[4096];
            const ssize_t n = ::read(from_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            out_.append(buf, static_cast<std::size_t>(n));
        }
    }
    void go() { EXPECT_EQ(::write(to_, "\n", 1), 1); }
    // How the host ended; nothing when it still runs at the deadline.
    std::optional<int> status() {
        while (!status_ && Clock::now() < deadline_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            } else {
                ::usleep(10'000);
            }
        }
        return status_;
    }

private:
    Clock::time_point deadline_;
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string out_;
    std::optional<int> status_;
};

// The host has exited with status 0 (not ended by a signal) within its deadline.
void expect_ended_well(Host &host) {
    const auto status = host.status();
    if (!status) {
        ADD_FAILURE() << "the host still runs at the deadline";
    } else if (WIFSIGNALED(*status)) {
        ADD_FAILURE() << "the host was ended by signal " << WTERMSIG(*status);
    } else {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    }
}

std::string read_file(const fs::path &path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

class LogSinkProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "zanth-log-sink-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        std::ofstream(dir_ / "zanth_agent.config") << R"({"version":1,"applications":[{"app_id":"app-1","api_key":"key-1"}]})";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // An agent of the configuration file in the test directory that talks to no service and logs
    // into `logs`.
    std::vector<std::string> args(const fs::path &logs, int calls) const {
        return {R"({"agent_type":"Jvm","agent_version":"9.9","default_config_file_dir":")" + dir_.string() +
                    R"(","default_log_dir":")" + logs.string() +
                    R"(","overrides":{"update_policy":false,"send_events":false}})",
                std::to_string(calls)};
    }
    static inline const std::vector<std::string> kEnv = {"ZANTH_AGENT_API_URL=https://127.0.0.1:1/api",
                                                         "ZANTH_AGENT_INPUT_URL=https://127.0.0.1:1/input",
                                                         "ZANTH_AGENT_ENABLED=1"};

    fs::path dir_;
};

// A log file that is a pipe nobody reads cannot be opened at once: the agent's creation answers
// with the start-up failure of that log's appender.
TEST_F(LogSinkProcessTest, APipeWithoutReaderAsALogFileFailsCreationAtOnce) {
    const struct {
        const char *file;
        const char *logger;
    } rows[] = {{"zanth.log", "Main"}, {"zanth_agent_payloads.log", "Payload"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        const fs::path logs = dir_ / row.logger;
        fs::create_directories(logs);
        ASSERT_EQ(::mkfifo((logs / row.file).c_str(), 0600), 0);
        Host host(args(logs, 0), kEnv, dir_ / "stderr.txt");
        EXPECT_EQ(host.line(), R"({"agent_enabled":true,"agent_ptr":null,"config":null,"error":"Failed to build a )"
                               R"(valid agent configuration: Failed to initialize loggers: Failed to create file )"
                               R"(appender for )" + std::string(row.logger) +
                                   R"x(: No such device or address (os error 6)"})x");
        expect_ended_well(host);
    }
}

// Both log files are pipes whose reader stops reading, or goes away, once the agent runs: every
// host call and free_agent return, the records the pipes do not take are lost with a line on
// standard error, and the host lives.
TEST_F(LogSinkProcessTest, APipeWhoseReaderStopsOrGoesAwayNeitherHoldsUpNorEndsTheHost) {
    const struct {
        const char *label;
        bool reader_goes_away;
        const char *failure;
    } rows[] = {
        {"reader stops", false, "Resource temporarily unavailable (os error 11)"},
        {"reader goes away", true, "Broken pipe (os error 32)"},
    };
    constexpr int kCalls = 2000;  // some 500 KB for each log, far more than a pipe holds
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path logs = dir_ / (row.reader_goes_away ? "gone" : "stopped");
        fs::create_directories(logs);
        std::vector<int> readers;
        for (const char *file : {"zanth.log", "zanth_agent_payloads.log"}) {
            ASSERT_EQ(::mkfifo((logs / file).c_str(), 0600), 0);
            readers.push_back(::open((logs / file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            ASSERT_GE(readers.back(), 0);
        }
        const fs::path err = logs.string() + ".stderr";
        {
            Host host(args(logs, kCalls), kEnv, err);
            const auto answer = host.line();
            ASSERT_TRUE(answer) << "create_agent did not answer";
            ASSERT_NE(answer->find(R"("agent_ptr":)"), std::string::npos);
            ASSERT_EQ(answer->find(R"("agent_ptr":null)"), std::string::npos) << *answer;
            if (row.reader_goes_away) {
                for (int fd : readers) ::close(fd);
                readers.clear();
            }
            host.go();
            EXPECT_EQ(host.line(), "log_message=" + std::to_string(kCalls));
            EXPECT_EQ(host.line(), "log_payload=" + std::to_string(kCalls));
            EXPECT_EQ(host.line(), "free_agent=0");
            expect_ended_well(host);
        }
        for (int fd : readers) ::close(fd);
        const std::string printed = read_file(err);
        for (const char *file : {"zanth.log", "zanth_agent_payloads.log"}) {
            EXPECT_NE(printed.find("log writer: failed to write " + (logs / file).string() + ": " + row.failure),
                      std::string::npos)
                << printed;
        }
    }
}

}  // namespace
