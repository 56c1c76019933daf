/*
 * Checks DateFormatter against one fixed instant: strict parsing, refusal of unknown zones,
 * independent copies, and the rule that a date style and a pattern each replace the other.
 */
#include "base/text/DateFormatter.h"

#include <gtest/gtest.h>

namespace {

using Date = DateFormatter::Date;
const Date kNoonUtc = Date(std::chrono::seconds(1425211200)); // 1 March 2015 12:00:00 UTC

// The en_US_POSIX locale and the UTC zone fix the month names and the clock, so the expected texts
// do not depend on the machine.
DateFormatter utcFormatter(const char* pattern)
{
    DateFormatter formatter(pattern, "en_US_POSIX");
    formatter.setTimeZone("UTC");
    return formatter;
}

} // namespace

TEST(DateFormatter, ParsingIsStrict)
{
    DateFormatter formatter = utcFormatter("yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(formatter.parse("2015-03-01 12:00:00"), kNoonUtc);
    // Each of these texts is refused: a trailing space, a fraction, 29 February in a year that is
    // not a leap year, hour 24, and unpadded fields with a T.
    for (const char* text : {"2015-03-01 12:00:00 ", "2015-03-01 12:00:00.5", "2015-02-29 12:00:00",
                             "2015-03-01 24:30:00", "2015-3-1T12:00:00", ""}) {
        EXPECT_EQ(formatter.parse(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(DateFormatter, UnknownZoneIsRefusedAndTheOldOneKept)
{
    DateFormatter formatter = utcFormatter("HH:mm");
    EXPECT_FALSE(formatter.setTimeZone("Nowhere/Void"));
    EXPECT_EQ(formatter.timeZone(), "UTC");
    EXPECT_EQ(formatter.format(kNoonUtc), "12:00");
    EXPECT_TRUE(formatter.setTimeZone("Asia/Tokyo"));
    // Tokyo is nine hours ahead, so noon UTC prints as 21:00.
    EXPECT_EQ(formatter.format(kNoonUtc), "21:00");
}

TEST(DateFormatter, CopiesAreIndependent)
{
    DateFormatter original = utcFormatter("HH:mm");
    DateFormatter copy = original;
    copy.setTimeZone("Asia/Tokyo");
    copy.setDateFormat("HH");
    EXPECT_EQ(original.format(kNoonUtc), "12:00");
    EXPECT_EQ(copy.format(kNoonUtc), "21");
}

TEST(DateFormatter, StylesAndPatternReplaceEachOther)
{
    DateFormatter formatter = utcFormatter("yyyy");
    formatter.setDateStyle(DateFormatter::Style::Medium);
    EXPECT_NE(formatter.dateFormat(), "yyyy");
    EXPECT_NE(formatter.format(kNoonUtc).find("Mar"), std::string::npos);
    formatter.setDateFormat("yyyy");
    EXPECT_EQ(formatter.format(kNoonUtc), "2015");
    EXPECT_EQ(formatter.dateFormat(), "yyyy");
    // A default-constructed formatter formats any date to an empty text.
    EXPECT_EQ(DateFormatter().format(kNoonUtc), "");
}
