/*
 * Limits how often a repeated line reaches its sink and counts the ones held back. In note(), one
 * atomic deadline decides which caller prints; the winner also takes the count, and the others add
 * to it. flush() prints a remaining count without waiting for the deadline. No lock is held around
 * the sink, so it may run on several threads at once.
 */
#include "agent/logging/throttled_line.h"

#include <limits>
#include <utility>

namespace zanthagent::agent::logging {

namespace {

// " <word>)", which follows the count.
std::string held_back_suffix(std::string_view word) {
    std::string suffix;
    suffix.reserve(word.size() + 2);
    suffix += ' ';
    suffix += word;
    suffix += ')';
    return suffix;
}

ThrottledLine::Sink log_sink(Logger logger, Level level, std::string_view target) {
    // A null logger is replaced here, so the sink can call it without a check.
    return [logger = logger ? std::move(logger) : noop_logger(), level, target = std::string(target)](
               std::string_view line) { logger->log(level, target, line); };
}

}  // namespace

// The deadline starts at the lowest value, so the first note prints at once.
ThrottledLine::ThrottledLine(Sink sink, std::string text, std::string_view held_back_word, Now now)
    : sink_(std::move(sink)),
      text_(std::move(text)),
      held_back_suffix_(held_back_suffix(held_back_word)),
      now_(now ? std::move(now) : Now(&Clock::now)),
      quiet_until_(std::numeric_limits<Clock::rep>::min()) {}

ThrottledLine::ThrottledLine(Logger logger, Level level, std::string_view target, std::string text,
                             std::string_view held_back_word, Now now)
    : ThrottledLine(log_sink(std::move(logger), level, target), std::move(text), held_back_word, std::move(now)) {}

void ThrottledLine::note(std::string_view text) const {
    const Clock::rep now = now_().time_since_epoch().count();
    Clock::rep until = quiet_until_.load(std::memory_order_relaxed);
    // Within the quiet second, or another thread is writing the line for this moment: counted.
    if (now < until || !quiet_until_.compare_exchange_strong(
                           until, now + std::chrono::duration_cast<Clock::duration>(kInterval).count(),
                           std::memory_order_relaxed)) {
        held_back_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Taking and zeroing the count in one step means no held-back note is lost or reported twice:
    // three notes held back end up as "(3 more)" on the next line.
    write(text, held_back_.exchange(0, std::memory_order_relaxed));
}

void ThrottledLine::flush() const {
    // Texts of held-back notes are not kept, so the line's fixed text stands in for them.
    if (const std::uint64_t held_back = held_back_.exchange(0, std::memory_order_relaxed)) write(text_, held_back);
}

void ThrottledLine::write(std::string_view text, std::uint64_t held_back) const {
    if (held_back == 0) {
        sink_(text);
        return;
    }
    std::string line;
    line.reserve(text.size() + 24 + held_back_suffix_.size());
    line += text;
    line += " (";
    line += std::to_string(held_back);
    line += held_back_suffix_;
    sink_(line);
}

}  // namespace zanthagent::agent::logging
