// The throttled warning line: at most one a second, with the count of what it held back.
#include "agent/logging/throttled_line.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "manual_clock.h"
#include "recording_logger.h"

namespace zanthagent::agent::logging {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

// Drives a throttled line through tables of times on a hand-set clock and compares the whole
// output after each step, so an extra, missing or reordered line fails at the step that caused it.
// An occurrence writes once a second has passed since the last line written by an occurrence;
// otherwise it adds to a count that the next line carries. A flush writes a pending count at once
// without restarting that second. Output is read back either from a recording logger, with level
// and target checked on the way, or from a plain sink.
std::vector<std::string> messages(const testing::RecordingLogger& logger) {
    std::vector<std::string> out;
    for (const auto& r : logger.records()) {
        EXPECT_EQ(r.level, Level::Warn);
        EXPECT_EQ(r.target, "zanthagent::test");
        out.push_back(r.message);
    }
    return out;
}

// The occurrences at 1, 500 and 999 ms are held back. Exactly 1000 ms is enough for a new line,
// which reports those 3 and does not count itself. The occurrence at 1200 ms is reported by the
// flush at 1300 ms, so the flush at 1400 ms finds a count of zero and writes nothing.
TEST(ThrottledLine, OneLineASecondCarryingTheCountHeldBackSinceTheLastLine) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    ManualClock clock;
    // The clock is handed over once but read again on later calls, so the steps can move time
    // after construction.
    ThrottledLine line(logger, Level::Warn, "zanthagent::test", "Queue full", "dropped", clock.now());
    // At each time an occurrence (or a flush), and every line written so far.
    const struct {
        std::chrono::milliseconds at;
        bool flush;
        std::vector<std::string> lines;
    } steps[] = {
        {0ms, false, {"Queue full"}},
        {1ms, false, {"Queue full"}},
        {500ms, false, {"Queue full"}},
        {999ms, false, {"Queue full"}},
        {1000ms, false, {"Queue full", "Queue full (3 dropped)"}},
        {1200ms, false, {"Queue full", "Queue full (3 dropped)"}},
        {1300ms, true, {"Queue full", "Queue full (3 dropped)", "Queue full (1 dropped)"}},
        {1400ms, true, {"Queue full", "Queue full (3 dropped)", "Queue full (1 dropped)"}},
        // A second after the last line that was not a flush: written as the text stands.
        {2000ms, false, {"Queue full", "Queue full (3 dropped)", "Queue full (1 dropped)", "Queue full"}},
        {9000ms, false, {"Queue full", "Queue full (3 dropped)", "Queue full (1 dropped)", "Queue full", "Queue full"}},
    };
    for (const auto& step : steps) {
        clock.at(step.at);
        if (step.flush) {
            line.flush();
        } else {
            line.note();
        }
        EXPECT_EQ(messages(*logger), step.lines) << step.at.count() << " ms";
    }
}

// Lines handed to a sink, each with the text of the occurrence that writes it; the fixed text
// stands for the occurrences a flush reports.
TEST(ThrottledLine, ASinkTakesTheTextOfTheOccurrenceThatWrites) {
    // Declared before the line so that it outlives the sink that appends to it. The sink copies
    // the view's text and so does not depend on how long the view stays valid.
    std::vector<std::string> lines;
    ManualClock clock;
    ThrottledLine line([&](std::string_view l) { lines.emplace_back(l); }, "write failed", "more", clock.now());
    // The text "would block" at 10 ms is lost and only its count survives, so the flush at 20 ms
    // says "(1 more)" after the fixed text. The occurrence held at 30 ms is counted in the line at
    // 1000 ms, leaving nothing for the last flush.
    const struct {
        std::chrono::milliseconds at;
        const char* occurrence;  // nullptr: a flush
        std::vector<std::string> lines;
    } steps[] = {
        {0ms, "write failed: no space", {"write failed: no space"}},
        {10ms, "write failed: would block", {"write failed: no space"}},
        {20ms, nullptr, {"write failed: no space", "write failed (1 more)"}},
        {30ms, "write failed: no space", {"write failed: no space", "write failed (1 more)"}},
        {1000ms, "write failed: broken pipe",
         {"write failed: no space", "write failed (1 more)", "write failed: broken pipe (1 more)"}},
        {1500ms, nullptr, {"write failed: no space", "write failed (1 more)", "write failed: broken pipe (1 more)"}},
    };
    for (const auto& step : steps) {
        clock.at(step.at);
        if (step.occurrence == nullptr) {
            line.flush();
        } else {
            line.note(step.occurrence);
        }
        EXPECT_EQ(lines, step.lines) << step.at.count() << " ms";
    }
}

TEST(ThrottledLine, ManyThreadsWithinOneSecondWriteOneLineAndLoseNoCount) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    ManualClock clock;
    // Time stands still from here, so a slow machine cannot let a second pass and allow another
    // line.
    clock.at(0ms);
    ThrottledLine line(logger, Level::Warn, "zanthagent::test", "Ran out", "more", clock.now());
    constexpr int kThreads = 8;
    constexpr int kEach = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) line.note();
        });
    }
    // All occurrences must be counted before the output is read and the rest is flushed.
    for (auto& t : threads) t.join();
    EXPECT_EQ(messages(*logger), std::vector<std::string>{"Ran out"});
    line.flush();
    // Of 8 x 5000 = 40000 occurrences one wrote the first line, so the flush must report 39999. A
    // smaller number would mean that two threads overwrote each other's count.
    EXPECT_EQ(messages(*logger),
              (std::vector<std::string>{"Ran out", "Ran out (" + std::to_string(kThreads * kEach - 1) + " more)"}));
}

}  // namespace
}  // namespace zanthagent::agent::logging
