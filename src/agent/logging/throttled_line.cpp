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

}  // namespace

ThrottledLine::ThrottledLine(Logger logger, Level level, std::string_view target, std::string text,
                             std::string_view held_back_word, Now now)
    : logger_(logger ? std::move(logger) : noop_logger()),
      level_(level),
      target_(target),
      text_(std::move(text)),
      held_back_suffix_(held_back_suffix(held_back_word)),
      now_(now ? std::move(now) : Now(&Clock::now)),
      quiet_until_(std::numeric_limits<Clock::rep>::min()) {}

void ThrottledLine::note() const {
    const Clock::rep now = now_().time_since_epoch().count();
    Clock::rep until = quiet_until_.load(std::memory_order_relaxed);
    // Within the quiet second, or another thread is writing the line for this moment: counted.
    if (now < until || !quiet_until_.compare_exchange_strong(
                           until, now + std::chrono::duration_cast<Clock::duration>(kInterval).count(),
                           std::memory_order_relaxed)) {
        held_back_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    write(held_back_.exchange(0, std::memory_order_relaxed));
}

void ThrottledLine::flush() const {
    if (const std::uint64_t held_back = held_back_.exchange(0, std::memory_order_relaxed)) write(held_back);
}

void ThrottledLine::write(std::uint64_t held_back) const {
    if (held_back == 0) {
        logger_->log(level_, target_, text_);
        return;
    }
    logger_->log(level_, target_, text_ + " (" + std::to_string(held_back) + held_back_suffix_);
}

}  // namespace zanthagent::agent::logging
