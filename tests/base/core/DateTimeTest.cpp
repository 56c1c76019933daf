/*
 * Checks that DateTime holds any instant from the year 1 through 9999 to the nanosecond, beyond
 * the range of a 64-bit nanosecond count. It must convert to and from Unix seconds, timespec and
 * system-clock time points. Adding or subtracting chrono durations of any precision must carry
 * nanoseconds and saturate at the range's ends instead of overflowing.
 */
#include "base/core/DateTime.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

using namespace std::chrono;

TEST(DateTime, HoldsTheYears1To9999ToTheNanosecond)
{
    struct Row {
        int64_t seconds;
        uint32_t nanoseconds;
        bool held;
    };
    const Row rows[] = {
        {DateTime::FirstSecond, 0, true},
        {DateTime::FirstSecond - 1, 999999999, false},
        {-9223372037, 0, true}, // before the 64-bit nanosecond clock's first instant (1677)
        {0, 0, true},
        {10413792000, 123456789, true}, // 2300-01-01, past that clock's last (2262)
        {DateTime::LastSecond, 999999999, true},
        {DateTime::LastSecond + 1, 0, false},
        {0, DateTime::NanosecondsPerSecond, false},
        {INT64_MIN, 0, false},
    };
    for (const Row& row : rows) {
        // Seconds must lie between FirstSecond and LastSecond inclusive and nanoseconds below
        // NanosecondsPerSecond; anything else gives no value.
        const std::optional<DateTime> date = DateTime::fromUnix(row.seconds, row.nanoseconds);
        ASSERT_EQ(date.has_value(), row.held) << row.seconds;
        if (!date)
            continue;
        EXPECT_EQ(date->seconds(), row.seconds);
        EXPECT_EQ(date->nanoseconds(), row.nanoseconds);
        EXPECT_EQ(date->toTimespec().tv_sec, row.seconds);
        EXPECT_EQ(date->toTimespec().tv_nsec, static_cast<long>(row.nanoseconds));
    }
}

TEST(DateTime, ArithmeticCarriesNanosecondsAndStopsAtTheRangesEnds)
{
    const DateTime late = *DateTime::fromUnix(10413792000, 900000000);
    // Carry: 900,000,000 + 200,000,000 ns is 1,100,000,000, so one second moves over and
    // 100,000,000 ns remain. The subtraction borrows two seconds: 900,000,000 - 1,950,000,000 +
    // 2,000,000,000 = 950,000,000 ns.
    EXPECT_EQ(late + milliseconds(200), DateTime::fromUnix(10413792001, 100000000));
    EXPECT_EQ(late - milliseconds(1950), DateTime::fromUnix(10413791998, 950000000));
    EXPECT_LT(late, late + nanoseconds(1));
    EXPECT_EQ(late + hours(24 * 366 * 8000), DateTime::fromUnix(DateTime::LastSecond, 999999999));
    EXPECT_EQ(late - hours(24 * 366 * 9000), DateTime::fromUnix(DateTime::FirstSecond));
    // A time of the system clock, at any precision.
    EXPECT_EQ(DateTime(sys_days {2011y / March / 5} + 7h), DateTime::fromUnix(1299308400));
    // A time point before the epoch rounds down: -1 ns is second -1 plus 999,999,999 ns.
    EXPECT_EQ(DateTime(system_clock::time_point(nanoseconds(-1))), DateTime::fromUnix(-1, 999999999));
}

// The extreme counts of any precision stop at the range's ends, without a
// sum or a negation overflowing on the way (the undefined-behaviour checker
// stops on one).
TEST(DateTime, ExtremeSpansStopAtTheRangesEnds)
{
    const DateTime first = *DateTime::fromUnix(DateTime::FirstSecond);
    const DateTime last = *DateTime::fromUnix(DateTime::LastSecond, 999999999);
    const DateTime late = *DateTime::fromUnix(10413792000, 900000000);
    struct Row {
        const char* what;
        DateTime got;
        DateTime expected;
    };
    const Row rows[] = {
        {"plus the fewest nanoseconds", late + nanoseconds::min(), *DateTime::fromUnix(1190419964, 45224192)},
        {"minus the fewest nanoseconds", late - nanoseconds::min(), *DateTime::fromUnix(19637164037, 754775808)},
        {"plus the most seconds", late + seconds::max(), last},
        {"plus the fewest seconds", late + seconds::min(), first},
        {"minus the fewest seconds", late - seconds::min(), last},
        {"minus the most seconds", first - seconds::max(), first},
        {"plus the most hours", first + hours::max(), last},
        {"the system clock's first instant", DateTime(system_clock::time_point::min()),
         *DateTime::fromUnix(-9223372037, 145224192)},
        {"the system clock's last instant", DateTime(system_clock::time_point::max()),
         *DateTime::fromUnix(9223372036, 854775807)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.got, row.expected);
    }
}
