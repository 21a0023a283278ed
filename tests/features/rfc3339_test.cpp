// Reading the RFC 3339 time stamps of diagnostics requests.
#include <gtest/gtest.h>

#include "features/rfc3339.h"

namespace zanthagent::features {
namespace {

using namespace std::chrono;

using util::UtcInstant;

// An instant is whole seconds plus nanoseconds, after the offset is subtracted: 04:00 at -05:30 is
// 09:30 UTC. Digits past the ninth are cut off, not rounded. Second 60 is read as the last
// nanosecond of second 59, whatever fraction it has.
TEST(Rfc3339, InstantsInUtc) {
    const sys_seconds base = sys_days(2026y / December / 14) + 9h + 30min;
    // The offset may carry the result out of the four-digit years. 9999-12-31T23:59:59 at -23:59
    // falls on the first day of year 10000, and the start of year 0 at +23:59 falls in year -1.
    const struct {
        const char* text;
        UtcInstant expected;
    } rows[] = {
        {"2026-12-14T09:30:00Z", UtcInstant(base)},
        {"2026-12-14t09:30:00z", UtcInstant(base)},
        {"2026-12-14 09:30:00Z", UtcInstant(base)},
        {"2026-12-14T10:30:00+01:00", UtcInstant(base)},
        {"2026-12-14T04:00:00-05:30", UtcInstant(base)},
        {"2026-12-14T09:30:00.25Z", UtcInstant(base, 250'000'000)},
        {"2026-12-14T09:30:00.1234567891Z", UtcInstant(base, 123'456'789)},
        {"2026-12-14T09:29:60Z", UtcInstant(base - 1s, 999'999'999)},
        // Years past 2262 overflow a 64-bit count of nanoseconds; every four-digit year is read.
        {"2726-11-30T23:00:00Z", UtcInstant(sys_days(2726y / November / 30) + 23h)},
        {"9999-12-31T23:59:60.5+00:01", UtcInstant(sys_days(9999y / December / 31) + 23h + 58min + 59s, 999'999'999)},
        {"9999-12-31T23:59:59-23:59", UtcInstant(sys_days(10000y / January / 1) + 23h + 58min + 59s)},
        {"0000-01-01T00:00:00+23:59", UtcInstant(sys_days(-1y / December / 31) + 1min)},
    };
    for (const auto& row : rows) {
        auto parsed = parse_rfc3339(row.text);
        // Parsing must have succeeded before the value is read below, so a failure ends the test
        // here with the parser's message.
        ASSERT_TRUE(parsed) << row.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, row.expected) << row.text;
    }
}

// Comparing neighbours is enough, as the order is transitive; a new entry must go in its sorted
// place. The two instants in 2262 lie on either side of the largest signed 64-bit nanosecond count
// since 1970.
TEST(Rfc3339, InstantsCompareAcrossEveryYear) {
    // In ascending order; equal instants written with other offsets compare equal.
    const char* ascending[] = {
        "0000-01-01T00:00:00+01:00", "0000-01-01T00:00:00Z",      "1969-12-31T23:59:59.999999999Z",
        "1970-01-01T00:00:00Z",      "2262-04-11T23:47:16.854775807Z", "2262-04-11T23:47:16.854775808Z",
        "2726-11-30T23:00:00Z",      "2726-11-30T23:00:00.000000001Z", "9999-12-31T23:59:59Z",
    };
    for (std::size_t i = 1; i < std::size(ascending); ++i) {
        EXPECT_LT(*parse_rfc3339(ascending[i - 1]), *parse_rfc3339(ascending[i])) << ascending[i];
    }
    // Half past midnight at +01:30 is 23:00 UTC on the day before.
    EXPECT_EQ(*parse_rfc3339("2726-12-01T00:30:00+01:30"), *parse_rfc3339("2726-11-30T23:00:00Z"));
    // Any system-clock time converts exactly.
    const auto now = system_clock::now();
    EXPECT_EQ(UtcInstant(now), UtcInstant(floor<seconds>(now), static_cast<std::uint32_t>((now - floor<seconds>(now)).count())));
}

// Three kinds of refusal concern the text's shape: a wrong character, an early end, and text left
// over after a full time stamp. The fourth concerns values: 30 February is well formed but is no
// date, and hour 24 is refused in the time and in the offset.
TEST(Rfc3339, Refusals) {
    // The messages are compared in full, so rewording one in the parser means changing it here
    // too. An offset without its colon and a decimal point without digits both count as invalid
    // characters.
    const struct {
        const char* text;
        const char* error;
    } rows[] = {
        {"yesterday", "input contains invalid characters"},
        {"", "premature end of input"},
        {"2026-12-14", "premature end of input"},
        {"2026-12-14T09:30:00", "premature end of input"},
        {"2026-12-14T09:30:00.Z", "input contains invalid characters"},
        {"2026-12-14T09:30:00+0100", "input contains invalid characters"},
        {"2026-12-14T09:30:00Zjunk", "trailing input"},
        {"2026-13-14T09:30:00Z", "input is out of range"},
        {"2026-02-30T09:30:00Z", "input is out of range"},
        {"2026-12-14T24:00:00Z", "input is out of range"},
        {"2026-12-14T09:30:00+24:00", "input is out of range"},
    };
    for (const auto& row : rows) {
        auto parsed = parse_rfc3339(row.text);
        ASSERT_FALSE(parsed) << row.text;
        EXPECT_EQ(parsed.error(), row.error) << row.text;
    }
}

}  // namespace
}  // namespace zanthagent::features
