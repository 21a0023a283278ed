/*
 * Reads a timestamp from left to right and turns it into UTC seconds plus nanoseconds. A cursor
 * checks the shape and keeps the first error; date and time ranges are checked only once the whole
 * text has been consumed, and the offset is applied last. A text with both month 13 and extra
 * characters at its end is therefore reported as trailing input.
 */
#include "features/rfc3339.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace zanthagent::features {

namespace {

constexpr std::string_view kShort = "premature end of input";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kRange = "input is out of range";
constexpr std::string_view kTrailing = "trailing input";

// Reading steps return false on failure and leave the position at the offending character, so
// calls can be chained with && and stop at the first problem.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Exactly `count` decimal digits.
    bool digits(int count, std::int64_t& out) {
        // On failure this holds only the digits read so far, so callers use it only after success.
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= text_.size()) return fail(kShort);
            const char c = text_[pos_];
            if (c < '0' || c > '9') return fail(kInvalid);
            out = out * 10 + (c - '0');
            ++pos_;
        }
        return true;
    }
    bool literal(std::string_view choices) {
        if (pos_ >= text_.size()) return fail(kShort);
        if (choices.find(text_[pos_]) == std::string_view::npos) return fail(kInvalid);
        ++pos_;
        return true;
    }
    // At the end of the text this is nullopt, which compares unequal to any character, so a test
    // such as peek() == '.' needs no separate end check.
    std::optional<char> peek() const {
        return pos_ < text_.size() ? std::optional<char>(text_[pos_]) : std::nullopt;
    }
    // There is no bounds check here: call it only after peek() has returned a character, or
    // at_end() could no longer become true.
    void skip() { ++pos_; }
    bool at_end() const { return pos_ == text_.size(); }
    bool fail(std::string_view why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    std::string_view error() const { return error_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::string_view error_;
};

}  // namespace

Result<util::UtcInstant, std::string> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    Cursor in(text);
    std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const bool shape = in.digits(4, year) && in.literal("-") && in.digits(2, month) && in.literal("-") &&
                       in.digits(2, day) && in.literal("Tt ") && in.digits(2, hour) && in.literal(":") &&
                       in.digits(2, minute) && in.literal(":") && in.digits(2, second);
    if (!shape) return Err{std::string(in.error())};

    // Nanoseconds within the second; digits past the ninth are read and dropped.
    std::int64_t fraction = 0;
    if (in.peek() == '.') {
        in.skip();
        // The first digit counts tenths of a second: ".25" adds 200000000 and then 50000000. After
        // nine digits the scale is 0, so further digits are cut off, not rounded.
        std::int64_t scale = 100000000;
        int count = 0;
        while (in.peek() && *in.peek() >= '0' && *in.peek() <= '9') {
            fraction += (*in.peek() - '0') * scale;
            scale /= 10;
            ++count;
            in.skip();
        }
        // A point needs at least one digit: "00.Z" has an invalid character, while "00." ends too
        // early.
        if (count == 0) return Err{std::string(in.peek() ? kInvalid : kShort)};
    }

    minutes offset{0};
    if (!in.peek()) return Err{std::string(kShort)};
    if (*in.peek() == 'Z' || *in.peek() == 'z') {
        in.skip();
    } else {
        // The sign is noted before literal() moves past it.
        const bool negative = *in.peek() == '-';
        std::int64_t off_hour = 0, off_minute = 0;
        if (!(in.literal("+-") && in.digits(2, off_hour) && in.literal(":") && in.digits(2, off_minute))) {
            return Err{std::string(in.error())};
        }
        if (off_hour > 23 || off_minute > 59) return Err{std::string(kRange)};
        offset = hours(off_hour) + minutes(off_minute);
        if (negative) offset = -offset;
    }
    if (!in.at_end()) return Err{std::string(kTrailing)};

    // The constructor accepts impossible dates such as 30 February; ok() must reject them before
    // the conversion to days.
    const year_month_day date{std::chrono::year(static_cast<int>(year)), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // A leap second (60) is read as the last instant of its minute.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return Err{std::string(kRange)};
    // 23:59:60 becomes 23:59:59.999999999, and any fraction that was given is replaced.
    if (second == 60) {
        second = 59;
        fraction = 999'999'999;
    }
    // Whole seconds count in 64 bits for any four-digit year; the fraction stays apart.
    const sys_seconds local = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
    // Local time is ahead of UTC for a positive offset, hence the subtraction: 09:30+01:00 gives
    // 08:30, and 09:30-05:00 gives 14:30.
    return util::UtcInstant(local - offset, static_cast<std::uint32_t>(fraction));
}

}  // namespace zanthagent::features
