// A language-agent stand-in whose log files may be pipes, run as a child process by the log-sink
// tests: loads the shipped library and calls create_agent with the request given as its first
// argument, printing the answer on a line. When an agent was made it waits for a line on standard
// input, calls log_message and log_payload the number of times given as the second argument each,
// prints how many of each answered ("log_message=<n>", "log_payload=<n>"), frees the agent and
// prints "free_agent=<result>". It changes no signal disposition: a SIGPIPE ends it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host_library.h"

using LogFn = int32_t (*)(void *, const uint8_t *, uint64_t, uint8_t *, uint64_t);

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    void *lib = load_library();
    if (lib == nullptr) return 3;
    auto create = entry_point<CreateAgent>(lib, "create_agent");
    auto free_agent = entry_point<FreeAgent>(lib, "free_agent");
    auto log_message = entry_point<LogFn>(lib, "log_message");
    auto log_payload = entry_point<LogFn>(lib, "log_payload");
    const std::string request = argv[1];
    const int calls = std::stoi(argv[2]);
    std::vector<uint8_t> buf(1 << 16);
    const int32_t n = create(reinterpret_cast<const uint8_t *>(request.data()), request.size(), buf.data(), buf.size());
    void *agent = print_create_answer(n, buf);
    if (agent == nullptr) return 0;

    char go = 0;
    if (read(STDIN_FILENO, &go, 1) != 1) return 4;
    const std::string line = R"({"level":"ERROR","thread":"host","message":")" + std::string(200, 'x') + "\"}";
    const auto *doc = reinterpret_cast<const uint8_t *>(line.data());
    int messages = 0;
    int payloads = 0;
    for (int i = 0; i < calls; ++i) messages += log_message(agent, doc, line.size(), buf.data(), buf.size()) >= 0;
    for (int i = 0; i < calls; ++i) payloads += log_payload(agent, doc, line.size(), buf.data(), buf.size()) >= 0;
    std::printf("log_message=%d\nlog_payload=%d\n", messages, payloads);
    std::fflush(stdout);
    std::printf("free_agent=%d\n", free_agent(agent));
    return 0;
}
