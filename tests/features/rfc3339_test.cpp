// Reading the RFC 3339 time stamps of diagnostics requests.
#include <gtest/gtest.h>

#include "features/rfc3339.h"

namespace zanthagent::features {
namespace {

using namespace std::chrono;

TEST(Rfc3339, InstantsInUtc) {
    const auto base = sys_days(2026y / December / 14) + 9h + 30min;
    const struct {
        const char* text;
        system_clock::time_point expected;
    } rows[] = {
        {"2026-12-14T09:30:00Z", base},
        {"2026-12-14t09:30:00z", base},
        {"2026-12-14 09:30:00Z", base},
        {"2026-12-14T10:30:00+01:00", base},
        {"2026-12-14T04:00:00-05:30", base},
        {"2026-12-14T09:30:00.25Z", base + 250ms},
        {"2026-12-14T09:29:60Z", base - 1ns},
    };
    for (const auto& row : rows) {
        auto parsed = parse_rfc3339(row.text);
        ASSERT_TRUE(parsed) << row.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, time_point_cast<system_clock::duration>(row.expected)) << row.text;
    }
}

TEST(Rfc3339, Refusals) {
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
