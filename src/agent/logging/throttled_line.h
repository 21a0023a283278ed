// A line for something that can happen on every host call (an event dropped because the event
// queue is full, a call that ran out of pattern matching, a log record its file did not take):
// written at most once a second, with the count of the occurrences held back in between.
//
// An occurrence a second or more after the last line is written at once, as its text stands (or
// with " (N <word>)" appended when N occurrences were held back since that line); an occurrence
// within the second after a line is only counted. `flush` writes what is still counted, for when
// the component that reports stops. Any number of threads report at once: an occurrence costs a
// clock reading and an atomic add, and takes no lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "agent/logging/logger_delegate.h"

namespace zanthagent::agent::logging {

class ThrottledLine {
public:
    using Clock = std::chrono::steady_clock;
    // The time source; steady_clock::now unless a test gives its own.
    using Now = std::function<Clock::time_point()>;
    // Where a finished line goes; called from whichever thread reports, one line at a time per
    // occurrence that is written.
    using Sink = std::function<void(std::string_view line)>;

    static constexpr std::chrono::seconds kInterval{1};

    // Lines go to `sink`. `text` is the line of `note()` and `flush()`; `held_back_word` names the
    // held-back occurrences in the appended count ("dropped").
    ThrottledLine(Sink sink, std::string text, std::string_view held_back_word, Now now = {});
    // Lines are logged at `level` under `target`.
    ThrottledLine(Logger logger, Level level, std::string_view target, std::string text,
                  std::string_view held_back_word, Now now = {});
    ThrottledLine(const ThrottledLine&) = delete;
    ThrottledLine& operator=(const ThrottledLine&) = delete;

    // One occurrence: a line now, or a count for the next line.
    void note() const { note(text_); }
    // One occurrence with a text of its own (the error it met), written in place of the fixed
    // text when this occurrence writes the line.
    void note(std::string_view text) const;
    // Writes the occurrences counted since the last line, with their count; nothing when there are none.
    void flush() const;

private:
    void write(std::string_view text, std::uint64_t held_back) const;

    Sink sink_;
    std::string text_;
    std::string held_back_suffix_;
    Now now_;
    // No line before this time (in clock ticks); the winner of the exchange that moves it writes.
    mutable std::atomic<Clock::rep> quiet_until_;
    mutable std::atomic<std::uint64_t> held_back_{0};
};

}  // namespace zanthagent::agent::logging
