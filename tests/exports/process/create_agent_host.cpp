// A language-agent stand-in run as a child process by the configuration tests: loads the shipped
// library, calls create_agent with the request given as its argument, prints the answer, and frees
// the agent when one was made ("free_agent=<result>" on a second line). With a second argument n,
// create_agent runs with only n file descriptors free.
//
// A library that reads without a bound or blocks for good must fail its case, not take the
// machine or the test run with it: the host's memory is bounded (by the allocator under
// AddressSanitizer, whose shadow memory does not fit an address-space limit) and a host still
// running after two minutes is ended by SIGALRM.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_library.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options() { return "max_allocation_size_mb=512"; }
#endif

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) return 2;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit memory{rlim_t{2} << 30, rlim_t{2} << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
    alarm(120);
    void *lib = load_library();
    if (lib == nullptr) return 3;
    auto create = entry_point<CreateAgent>(lib, "create_agent");
    auto free_agent = entry_point<FreeAgent>(lib, "free_agent");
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
    if (void *agent = print_create_answer(n, buf)) std::printf("free_agent=%d\n", free_agent(agent));
    return 0;
}
