// Calls the C entry points of the test build of the library through dlopen/dlsym, as a host does.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zanthagent::testing {

using DocFn = int32_t (*)(const uint8_t *, uint64_t, uint8_t *, uint64_t);
using AgentDocFn = int32_t (*)(void *, const uint8_t *, uint64_t, uint8_t *, uint64_t);
using AgentFn = int32_t (*)(void *, uint8_t *, uint64_t);
using VerdictFn = int32_t (*)(void *, const uint8_t *, uint64_t);
using FreeFn = int32_t (*)(void *);
using BufferFn = int32_t (*)(uint8_t *, uint64_t);
using InjectionFn = int32_t (*)(uint32_t, const uint8_t *, uint64_t);
using VoidFn = void (*)();

inline const uint8_t *bytes(std::string_view text) { return reinterpret_cast<const uint8_t *>(text.data()); }

// What a call answered: its result and the bytes it wrote (when the result is a length).
struct Answer {
    int32_t result = 0;
    std::string text;
};

inline bool operator==(const Answer &a, const Answer &b) { return a.result == b.result && a.text == b.text; }
inline std::ostream &operator<<(std::ostream &os, const Answer &a) { return os << a.result << " " << a.text; }

// The answer `text` as a host receives it: its length as the result.
inline Answer answered(std::string_view text) { return {static_cast<int32_t>(text.size()), std::string(text)}; }

constexpr uint8_t kMarker = 0xA5;

// Calls f(buf, capacity) with a marked buffer of `room` bytes; checks that nothing beyond the
// answer (or nothing at all, for a negative result) was written.
template <class F>
Answer call_with(F &&f, uint64_t capacity, std::size_t room) {
    std::vector<uint8_t> buf(room + 16, kMarker);
    Answer a;
    a.result = f(buf.data(), capacity);
    const std::size_t written = a.result > 0 ? static_cast<std::size_t>(a.result) : 0;
    a.text.assign(reinterpret_cast<const char *>(buf.data()), written);
    for (std::size_t i = written; i < buf.size(); ++i) {
        if (buf[i] != kMarker) {
            ADD_FAILURE() << "byte " << i << " written beyond the answer (result " << a.result << ")";
            break;
        }
    }
    return a;
}

template <class F>
Answer call(F &&f) {
    return call_with(std::forward<F>(f), 1 << 16, 1 << 16);
}

class Library {
public:
    static void *handle() {
        static void *h = [] {
            void *lib = dlopen(ZANTH_TESTING_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
            if (lib == nullptr) std::abort();
            return lib;
        }();
        return h;
    }
    template <class F>
    static F fn(const char *name) {
        void *sym = dlsym(handle(), name);
        EXPECT_NE(sym, nullptr) << name << ": " << dlerror();
        return reinterpret_cast<F>(sym);
    }
};

// Creates an agent through the exports; null when the answer carries no handle.
inline void *create_agent_handle(std::string_view request) {
    auto create_agent = Library::fn<DocFn>("create_agent");
    Answer a = call([&](uint8_t *b, uint64_t c) { return create_agent(bytes(request), request.size(), b, c); });
    if (a.result <= 0) return nullptr;
    auto rsp = nlohmann::json::parse(a.text);
    if (!rsp["agent_ptr"].is_number_integer()) return nullptr;
    return reinterpret_cast<void *>(static_cast<intptr_t>(rsp["agent_ptr"].get<int64_t>()));
}

// The lines the test build's loggers wrote since the last call.
inline std::string take_testing_log() {
    auto take = Library::fn<BufferFn>("zanth_testing_take_log");
    Answer a = call(take);
    // Background tasks may log more than the usual buffer holds, and more between two calls.
    while (a.result < -1) {
        const auto needed = static_cast<std::size_t>(-static_cast<std::int64_t>(a.result)) * 2;
        a = call_with(take, needed, needed);
    }
    return a.text;
}

// A fixture with one live agent, created and freed through the exports.
class BoundaryTest : public ::testing::Test {
protected:
    static constexpr std::string_view kCreate = R"({"agent_type":"Jvm","agent_version":"1.2.3"})";

    void SetUp() override {
        take_log();
        agent_ = create(kCreate);
        ASSERT_NE(agent_, nullptr);
    }
    void TearDown() override {
        if (agent_ != nullptr) {
            EXPECT_EQ(Library::fn<FreeFn>("free_agent")(agent_), 0);
        }
        take_log();
    }

    static void *create(std::string_view request) { return create_agent_handle(request); }
    static std::string take_log() { return take_testing_log(); }

    static void fail_next_call() { Library::fn<VoidFn>("zanth_testing_fail_next_call")(); }

    void *agent_ = nullptr;
};

}  // namespace zanthagent::testing
