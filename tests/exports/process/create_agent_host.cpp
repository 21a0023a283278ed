// A language-agent stand-in run as a child process by the configuration tests: loads the shipped
// library, calls create_agent with the request given as its argument, prints the answer, and frees
// the agent when one was made ("free_agent=<result>" on a second line). With a second argument n,
// create_agent runs with only n file descriptors free.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using CreateAgent = int32_t (*)(const uint8_t *, uint64_t, uint8_t *, uint64_t);
using FreeAgent = int32_t (*)(void *);

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) return 2;
    void *lib = dlopen(ZANTH_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    auto create = reinterpret_cast<CreateAgent>(dlsym(lib, "create_agent"));
    auto free_agent = reinterpret_cast<FreeAgent>(dlsym(lib, "free_agent"));
    const std::string request = argv[1];
    std::vector<uint8_t> buf(1 << 20);
    // Every descriptor below a lowered limit taken, then `free` of them given back.
    std::vector<int> held;
    if (argc == 3) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
        setrlimit(RLIMIT_NOFILE, &limit);
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
        for (int free = std::stoi(argv[2]); free > 0 && !held.empty(); --free) {
            close(held.back());
            held.pop_back();
        }
    }
    const int32_t n = create(reinterpret_cast<const uint8_t *>(request.data()), request.size(), buf.data(), buf.size());
    for (int fd : held) close(fd);
    if (n < 0) {
        std::printf("result=%d\n", n);
        return 0;
    }
    const std::string answer(reinterpret_cast<const char *>(buf.data()), static_cast<std::size_t>(n));
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
    // The handle is the integer after "agent_ptr": in the answer.
    const auto at = answer.find("\"agent_ptr\":");
    if (at != std::string::npos && answer.compare(at + 12, 4, "null") != 0) {
        const auto handle = std::stoull(answer.substr(at + 12));
        std::printf("free_agent=%d\n", free_agent(reinterpret_cast<void *>(static_cast<uintptr_t>(handle))));
    }
    return 0;
}
