// Agents freed while their policy request connects to a service whose accept queue is full, fails
// to connect, or has left its connection in the pool close only their own descriptors, exactly
// once: the host's files opened meanwhile stay open and keep naming what the host opened. Many
// agents created and freed from several threads against that full queue neither hang nor crash.
//
// This program defines close(): the library and its transfer library call it, and it counts every
// close of a number that is not open (the program's own descriptors included).
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "boundary_fixture.h"
#include "fake_service.h"

namespace {

std::atomic<long> g_closes_of_closed{0};

}  // namespace

extern "C" __attribute__((visibility("default"))) int close(int fd) {
    using CloseFn = int (*)(int);
    // The definition this one hides: the C library's, or a sanitizer's in front of it.
    static const CloseFn next = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"));
    const int result = next(fd);
    if (result != 0 && errno == EBADF && fd >= 0) ++g_closes_of_closed;
    return result;
}

namespace zanthagent::testing {
namespace {

using namespace std::chrono_literals;

// How long each agent lives: long enough for its policy request to connect (or not) and be answered.
constexpr auto kAgentLife = 100ms;

// A create-agent request whose policy requests go to `base_url`.
std::string agent_request(const std::string& base_url) {
    return R"({"agent_type":"Jvm","agent_version":"1","overrides":{"log_level":"ERROR","update_policy":true,)"
           R"("api_url":")" +
           base_url + R"(/api"}})";
}

// A loopback port that takes no more connections: it listens with a backlog of 1, never accepts,
// and a few connections fill its queue, so a client's connect stays pending.
class FullBacklogPort {
public:
    FullBacklogPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listener: " << std::strerror(errno);
            return;
        }
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (::connect(filler, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
                ADD_FAILURE() << "no connection: " << std::strerror(errno);
            }
            fillers_.push_back(filler);
        }
    }
    ~FullBacklogPort() {
        for (const int fd : fillers_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    FullBacklogPort(const FullBacklogPort&) = delete;
    FullBacklogPort& operator=(const FullBacklogPort&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

// Host threads that open files of their own, check that each descriptor still names the file it
// was opened for, and close them, until stopped.
class BusyHost {
public:
    explicit BusyHost(int threads) {
        dir_ = std::filesystem::temp_directory_path() / ("zanth-host-files-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        for (int t = 0; t < threads; ++t) {
            const std::string path = (dir_ / std::to_string(t)).string();
            std::FILE* file = std::fopen(path.c_str(), "w");
            if (file != nullptr) std::fclose(file);
            threads_.emplace_back([this, path] { work(path); });
        }
    }
    ~BusyHost() { stop(); }

    void stop() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
        threads_.clear();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    long opened() const { return opened_; }
    // Descriptors that were closed under the host or named another file before it closed them.
    long disturbed() const { return disturbed_; }

private:
    void work(const std::string& path) {
        struct Open {
            int fd;
            dev_t dev;
            ino_t ino;
        };
        std::vector<Open> window;
        while (!stop_) {
            for (int i = 0; i < 16; ++i) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                struct stat st {};
                if (fd < 0 || ::fstat(fd, &st) != 0) {
                    ++disturbed_;
                    continue;
                }
                window.push_back({fd, st.st_dev, st.st_ino});
                ++opened_;
            }
            std::this_thread::sleep_for(1ms);
            for (const Open& file : window) {
                struct stat st {};
                if (::fstat(file.fd, &st) != 0 || st.st_dev != file.dev || st.st_ino != file.ino) {
                    ++disturbed_;  // not ours any more: leave it to whoever has it now
                    continue;
                }
                if (::close(file.fd) != 0) ++disturbed_;
            }
            window.clear();
        }
    }

    std::filesystem::path dir_;
    std::atomic<bool> stop_{false};
    std::atomic<long> opened_{0};
    std::atomic<long> disturbed_{0};
    std::vector<std::thread> threads_;
};

// Runs `work` on `threads` threads; a run that does not end within `limit` aborts the program, as
// its threads cannot be taken back.
template <class Work>
void run_within(int threads, std::chrono::seconds limit, Work work) {
    std::mutex mu;
    std::condition_variable ended;
    int running = threads;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            work(t);
            std::lock_guard lock(mu);
            --running;
            ended.notify_all();
        });
    }
    {
        std::unique_lock lock(mu);
        if (!ended.wait_for(lock, limit, [&] { return running == 0; })) {
            std::fprintf(stderr, "%d of %d threads still inside the library after %lld s\n", running, threads,
                         static_cast<long long>(limit.count()));
            std::abort();
        }
    }
    for (auto& thread : pool) thread.join();
}

TEST(DescriptorOwnership, FreedAgentsLeaveTheHostsFilesAlone) {
    FullBacklogPort pending;
    FakeService answering;
    std::string refusing;
    {
        FakeService gone;
        refusing = gone.http_url();
    }
    struct Row {
        const char* name;
        std::string url;
        int rounds;
        const FakeService* answers = nullptr;  // each agent's request is answered before it goes
    };
    const Row rows[] = {
        {"connection being made", pending.url(), 50},
        {"connection refused", refusing, 10},
        {"connection kept in the pool", answering.http_url(), 10, &answering},
    };
    auto free_agent = Library::fn<FreeFn>("free_agent");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string request = agent_request(row.url);
        const long closes_before = g_closes_of_closed.load();
        BusyHost host(4);
        run_within(1, 120s, [&](int) {
            for (int round = 0; round < row.rounds; ++round) {
                void* agent = create_agent_handle(request);
                ASSERT_NE(agent, nullptr) << "round " << round;
                std::this_thread::sleep_for(kAgentLife);
                if (row.answers != nullptr) {
                    ASSERT_TRUE(row.answers->wait_for_requests(round + 1, 10s));
                }
                ASSERT_EQ(free_agent(agent), 0) << "round " << round;
            }
        });
        host.stop();
        EXPECT_GT(host.opened(), 0);
        EXPECT_EQ(host.disturbed(), 0);
        EXPECT_EQ(g_closes_of_closed.load() - closes_before, 0);
    }
    take_testing_log();
}

TEST(DescriptorOwnership, ManyAgentsChurnedFromSeveralThreadsAgainstAPendingConnection) {
    FullBacklogPort port;
    auto free_agent = Library::fn<FreeFn>("free_agent");
    const std::string request = agent_request(port.url());
    const long closes_before = g_closes_of_closed.load();
    constexpr int kThreads = 6;
    constexpr int kAgentsPerThread = 170;
    std::atomic<int> freed{0};
    run_within(kThreads, 120s, [&](int t) {
        for (int i = 0; i < kAgentsPerThread; ++i) {
            void* agent = create_agent_handle(request);
            if (agent == nullptr) continue;
            // Now and then the agent's request has had time to start connecting.
            if ((i + t) % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
            if (free_agent(agent) == 0) ++freed;
        }
    });
    EXPECT_EQ(freed.load(), kThreads * kAgentsPerThread);
    EXPECT_EQ(g_closes_of_closed.load() - closes_before, 0);
    take_testing_log();
}

}  // namespace
}  // namespace zanthagent::testing
