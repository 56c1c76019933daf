/*
 * Checks DateUtil's conversions between texts, dates and intervals, mostly against the instant
 * 1425211200. Fixtures fix the local zone to Shanghai or the default ICU locale to French for one
 * test, so local and localized results can be predicted. Parsing tests pair each accepted text
 * with its instant and each refused text with nullopt. The formatting tests check that texts
 * round-trip, that fractions are kept and that styled texts grow from short to full.
 */
#include "base/text/DateUtil.h"

#include "support/ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace {

using Date = DateUtil::Date;
using std::chrono::milliseconds;
using std::chrono::seconds;

// 1 March 2015 12:00:00 UTC
const Date kNoonUtc = Date(seconds(1425211200));

// Runs a test in a zone eight hours east of UTC, so local and UTC texts differ.
class InShanghai : public ::testing::Test {
private:
    // Held as a member, so the zone is set when the fixture is constructed, before the test body
    // runs.
    testsupport::ScopedTimeZone zone_{"Asia/Shanghai"};
};

// Makes French the user's language for one test.
class InFrench : public ::testing::Test {
protected:
    void SetUp() override { setDefault(icu::Locale("fr_FR")); }
    void TearDown() override { setDefault(saved_); }

private:
    static void setDefault(const icu::Locale& locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }
    // Initialised when the fixture is constructed, which happens before SetUp changes the default,
    // so it holds the locale that TearDown restores.
    icu::Locale saved_ = icu::Locale::getDefault();
};

} // namespace

TEST_F(InShanghai, StringToDateGMTIgnoresTheLocalZone)
{
    EXPECT_EQ(DateUtil::stringToDateGMT("2015-03-01 12:00:00"), kNoonUtc);
    // The same text read as local time is eight hours earlier.
    EXPECT_EQ(DateUtil::stringToDate("2015-03-01 12:00:00"), kNoonUtc - std::chrono::hours(8));
}

TEST(DateUtil, StringToDateGMTRejectsWhatIsNotWhollyADate)
{
    // Only the full "yyyy-MM-dd HH:mm:ss" form with a real calendar date passes. Missing seconds,
    // trailing text, 30 February, month 13 and reordered fields are all refused.
    for (const char* text : {"", "2015-03-01", "2015-03-01 12:00", "2015-03-01 12:00:00x",
                             "2015-02-30 12:00:00", "2015-13-01 12:00:00",
                             "12:00:00 2015-03-01", "not a date"}) {
        EXPECT_EQ(DateUtil::stringToDateGMT(text), std::nullopt) << '"' << text << '"';
    }
}

TEST_F(InShanghai, StringToDateWithPatternAndZone)
{
    // An empty zone name falls back to the local zone just like an omitted one, so 20:00 in
    // Shanghai is noon UTC. An unknown zone name refuses the text instead of falling back.
    EXPECT_EQ(DateUtil::stringToDate("01/03/2015 12:00", "dd/MM/yyyy HH:mm", "UTC"), kNoonUtc);
    EXPECT_EQ(DateUtil::stringToDate("01/03/2015 20:00", "dd/MM/yyyy HH:mm", ""), kNoonUtc);
    EXPECT_EQ(DateUtil::stringToDate("01/03/2015 20:00", "dd/MM/yyyy HH:mm"), kNoonUtc);
    EXPECT_EQ(DateUtil::stringToDate("01/03/2015 12:00", "dd/MM/yyyy HH:mm", "No/Such_Zone"), std::nullopt);
    // A text that stops before the pattern's time part is refused.
    EXPECT_EQ(DateUtil::stringToDate("01/03/2015", "dd/MM/yyyy HH:mm"), std::nullopt);
}

TEST_F(InShanghai, ParseDateStringTriesThePatternsInTurn)
{
    struct Case {
        const char* text;
        std::optional<Date> expected;
    };
    // Each accepted text carries its own offset, so +0800 and +0200 are taken off to reach noon
    // UTC. A text without any zone mark is refused rather than read as local time.
    const Case cases[] = {
        {"2015-03-01T20:00:00+0800", kNoonUtc},
        {"2015-03-01T12:00:00-0000", kNoonUtc},
        {"01 Mar 2015 12:00:00 +0000", kNoonUtc},
        {"01 Mar 2015 14:00:00 +0200", kNoonUtc},
        // A trailing Z is UTC, not local time.
        {"2015-03-01T12:00:00Z", kNoonUtc},
        {"2015-03-01 12:00:00", std::nullopt},
        {"2015-03-01T25:00:00+0800", std::nullopt},
        {"01 Mar 2015 12:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateUtil::parseDateString(c.text), c.expected) << c.text;
}

TEST_F(InShanghai, MachineTextsKeepMillisecondsAndTheLocalOffset)
{
    Date date = kNoonUtc + milliseconds(123);
    // Machine texts give local time with milliseconds and the numeric offset. Noon UTC plus 123 ms
    // prints as 20:00:00.123 +0800 and parses back to the same date.
    EXPECT_EQ(DateUtil::stringDateFromDate(date), "01 Mar 2015 20:00:00.123 +0800");
    EXPECT_EQ(DateUtil::stringDateFromString("01 Mar 2015 20:00:00.123 +0800"), date);
    EXPECT_EQ(DateUtil::stringDateFromString(DateUtil::stringDateFromDate(date)), date);
    // The common form drops the offset but keeps the milliseconds.
    EXPECT_EQ(DateUtil::stringDateCommonFromDate(date), "2015-03-01 20:00:00.123");
    EXPECT_EQ(DateUtil::stringDateFromDate(date, "HH:mm"), "20:00");
}

TEST_F(InFrench, MachinePatternsStayEnglishWhileCallerPatternsFollowTheUser)
{
    Date date = kNoonUtc;
    // Under French, the built-in patterns keep the English month name, so "Mar" still prints and
    // parses. A caller's pattern and the styled texts follow the user and give "mars".
    EXPECT_NE(DateUtil::stringDateFromDate(date).find(" Mar 2015 "), std::string::npos);
    EXPECT_TRUE(DateUtil::parseDateString("01 Mar 2015 12:00:00 +0000"));
    EXPECT_EQ(DateUtil::stringDateFromDate(date, "MMMM yyyy"), "mars 2015");
    EXPECT_NE(DateUtil::fullTimeString(date).find("mars"), std::string::npos);
}

TEST(DateUtil, StyledTextsOfNoDateAreEmpty)
{
    // A missing date gives an empty text for every style; for a real date, each style's text is
    // longer than the one before it.
    EXPECT_EQ(DateUtil::shortTimeString(std::nullopt), "");
    EXPECT_EQ(DateUtil::mediumTimeString(std::nullopt), "");
    EXPECT_EQ(DateUtil::fullTimeString(std::nullopt), "");
    std::string shortText = DateUtil::shortTimeString(kNoonUtc);
    std::string mediumText = DateUtil::mediumTimeString(kNoonUtc);
    std::string fullText = DateUtil::fullTimeString(kNoonUtc);
    EXPECT_FALSE(shortText.empty());
    EXPECT_NE(mediumText.find("2015"), std::string::npos);
    EXPECT_NE(fullText.find("2015"), std::string::npos);
    EXPECT_GT(mediumText.size(), shortText.size());
    EXPECT_GT(fullText.size(), mediumText.size());
}

TEST(DateUtil, IntervalToDateKeepsFractions)
{
    EXPECT_EQ(DateUtil::intervalToDate(0), Date());
    // Fractional seconds carry into the date: .5 adds 500 ms, and -1.25 lies 1250 ms before the
    // epoch.
    EXPECT_EQ(DateUtil::intervalToDate(1425211200.5), kNoonUtc + milliseconds(500));
    EXPECT_EQ(DateUtil::intervalToDate(-1.25), Date() - milliseconds(1250));
    // An interval far beyond the last representable second clamps to that second's final
    // nanosecond.
    EXPECT_EQ(DateUtil::intervalToDate(1e300), DateTime::fromUnix(DateTime::LastSecond, 999999999));
}

TEST(DateUtil, DatesOfTheYears1To9999ReadAndWriteInTheGregorianCalendar)
{
    struct Row {
        const char* text;
        std::optional<int64_t> seconds;
    };
    const Row rows[] = {
        {"0001-01-01 00:00:00", DateTime::FirstSecond},
        // A day the switch from the Julian calendar skipped.
        {"1582-10-10 12:00:00", -12219681600},
        {"2300-01-01 00:00:00", 10413792000},
        {"9999-12-31 23:59:59", DateTime::LastSecond},
        {"10000-01-01 00:00:00", std::nullopt},
    };
    // Each date is written back through a UTC formatter to check that the texts round-trip,
    // including the 1582 day, which is read in the Gregorian calendar even before its adoption.
    DateFormatter utc("yyyy-MM-dd HH:mm:ss", "en_US_POSIX");
    ASSERT_TRUE(utc.setTimeZone("UTC"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto date = DateUtil::stringToDateGMT(row.text);
        // Year 10000 has no date; once has_value matches the row, that row needs no further check.
        ASSERT_EQ(date.has_value(), row.seconds.has_value());
        if (!date)
            continue;
        EXPECT_EQ(date->seconds(), *row.seconds);
        EXPECT_EQ(utc.format(*date), row.text);
    }
    // mediumTimeString keeps the year 2300, which lies 10413792000 seconds after the epoch.
    EXPECT_NE(DateUtil::mediumTimeString(DateTime::fromUnix(10413792000)).find("2300"), std::string::npos);
}

TEST(DateUtil, FormattedTime)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are split into days, hours, minutes and seconds with no zero padding, so 3725 is
    // 1:2:5. An hour field appears from 3600 and a "d" count from 86400, so 86461 is 1 d 0:1:1.
    const Case cases[] = {
        {0, "0:0"},        {42, "0:42"},          {59.6, "0:60"},           {60, "1:0"},
        {75, "1:15"},      {3599, "59:59"},       {3600, "1:0:0"},          {3725, "1:2:5"},
        {86399, "23:59:59"}, {86400, "1 d 0:0:0"}, {86461, "1 d 0:1:1"},   {90061, "1 d 1:1:1"},
        {2 * 86400 + 7322, "2 d 2:2:2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateUtil::formattedTime(c.seconds), c.text) << c.seconds;
}

TEST(DateUtil, StringForDateUsesTheGivenFormatter)
{
    DateFormatter formatter("yyyy/MM/dd HH:mm", "en_US_POSIX");
    formatter.setTimeZone("UTC");
    // The pattern and the zone of the formatter passed in decide the text.
    EXPECT_EQ(DateUtil().stringForDate(kNoonUtc, formatter), "2015/03/01 12:00");
}

TEST(DateUtil, DynamicMethodLogsTodaysDate)
{
    // Captures stderr around the call; the log must start with "The result is: " and contain the
    // current local year.
    testing::internal::CaptureStderr();
    DateUtil().dynamicMethod();
    std::string log = testing::internal::GetCapturedStderr();

    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // rfind from position 0 can only match at the start, so an answer of 0 means the log begins
    // with the prefix.
    EXPECT_EQ(log.rfind("The result is: ", 0), 0u) << log;
    EXPECT_NE(log.find(std::to_string(local.tm_year + 1900)), std::string::npos) << log;
}
