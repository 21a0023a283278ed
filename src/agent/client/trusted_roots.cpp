/*
 * Joins the built-in roots with extra ones kept in a process-wide, mutex-guarded string. Each call
 * builds a fresh copy, so later additions or clearing don't alter text already handed out.
 */
#include "agent/client/trusted_roots.h"

#include <mutex>

namespace zanthagent::agent::client {

namespace {

struct TestRoots {
    std::mutex mu;
    std::string pem;
};

TestRoots& test_roots() {
    static TestRoots roots;
    return roots;
}

}  // namespace

std::string trusted_roots_pem() {
    std::string pem(builtin_web_roots());
    auto& extra = test_roots();
    std::lock_guard lock(extra.mu);
    if (!extra.pem.empty()) {
        // The newline keeps the first added BEGIN line from running into the last built-in END
        // line.
        pem += '\n';
        pem += extra.pem;
    }
    return pem;
}

namespace testing {

void add_trusted_root_for_tests(std::string_view pem) {
    auto& extra = test_roots();
    std::lock_guard lock(extra.mu);
    extra.pem += pem;
    extra.pem += '\n';
}

void clear_trusted_roots_for_tests() {
    auto& extra = test_roots();
    std::lock_guard lock(extra.mu);
    extra.pem.clear();
}

}  // namespace testing

}  // namespace zanthagent::agent::client
