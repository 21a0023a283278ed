// What the language-agent stand-ins run as child processes share: the shipped library loaded with
// dlopen (ZANTH_LIBRARY_PATH), and the create_agent answer printed for the test that runs them.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using CreateAgent = int32_t (*)(const uint8_t *, uint64_t, uint8_t *, uint64_t);
using FreeAgent = int32_t (*)(void *);

// The loaded library, or nullptr with the loader's error on standard error.
inline void *load_library() {
    void *lib = dlopen(ZANTH_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) std::fprintf(stderr, "%s\n", dlerror());
    return lib;
}

template <typename Fn>
Fn entry_point(void *lib, const char *name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

// Prints create_agent's answer on a line of its own ("result=<n>" for a negative return `n`) and
// gives the agent handle it holds: the integer after "agent_ptr":, or nullptr.
inline void *print_create_answer(int32_t n, const std::vector<uint8_t> &buf) {
    if (n < 0) {
        std::printf("result=%d\n", n);
        return nullptr;
    }
    const std::string answer(reinterpret_cast<const char *>(buf.data()), static_cast<std::size_t>(n));
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
    const auto at = answer.find("\"agent_ptr\":");
    if (at == std::string::npos || answer.compare(at + 12, 4, "null") == 0) return nullptr;
    return reinterpret_cast<void *>(static_cast<uintptr_t>(std::stoull(answer.substr(at + 12))));
}
