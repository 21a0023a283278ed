// Runs code on a thread whose stack is as small as a host's threads may have (a JVM thread's usual
// 1 MiB), so that work whose stack use grows with its input fails here as it would in the host.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>

#include <gtest/gtest.h>

namespace zanthagent::testing {

inline constexpr std::size_t kHostThreadStack = std::size_t{1} << 20;

// Runs `work` to its end on a new thread with a stack of `stack_bytes`; a fault it raises is
// raised again on the calling thread.
inline void run_on_small_stack(const std::function<void()>& work, std::size_t stack_bytes = kHostThreadStack) {
    struct Job {
        const std::function<void()>* work;
        std::exception_ptr fault;
    } job{&work, nullptr};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_bytes), 0);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            auto* job = static_cast<Job*>(arg);
            try {
                (*job->work)();
            } catch (...) {
                job->fault = std::current_exception();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(started, 0);
    pthread_join(thread, nullptr);
    if (job.fault) std::rethrow_exception(job.fault);
}

}  // namespace zanthagent::testing
