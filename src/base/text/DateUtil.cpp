/*
 * Convenience conversions between dates and text built on DateFormatter. Machine-readable patterns
 * use the POSIX locale, and a UTC zone when the pattern quotes 'Z'. Display strings use the user's
 * locale with matching date and time styles. Every call builds its own formatter, so no state is
 * kept between calls. intervalToDate and formattedTime work on plain seconds instead.
 */
#include "base/text/DateUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A fixed locale, so month names and digits do not follow the user's settings.
constexpr const char* kPosixLocale = "en_US_POSIX";
constexpr std::string_view kPlainPattern = "yyyy-MM-dd HH:mm:ss";
constexpr std::string_view kStringDatePattern = "dd MMM yyyy HH:mm:ss.SSS ZZZ";
constexpr std::string_view kCommonPattern = "yyyy-MM-dd HH:mm:ss.SSS";
// These are tried in this order by parseDateString; the first pattern that matches the whole text
// wins.
constexpr std::string_view kParsePatterns[] = {
    "yyyy-MM-dd'T'HH:mm:ssZ",
    "dd MMM yyyy HH:mm:ss Z",
    "yyyy-MM-dd'T'HH:mm:ss'Z'",
};

// A fixed pattern written for machines. A quoted 'Z' is the UTC marker of
// ISO 8601, so such a text is read in UTC rather than in the local zone.
DateFormatter machineFormatter(std::string_view pattern)
{
    DateFormatter formatter(pattern, kPosixLocale);
    if (pattern.find("'Z'") != std::string_view::npos)
        formatter.setTimeZone("UTC");
    return formatter;
}

std::string styled(const std::optional<DateUtil::Date>& date, DateFormatter::Style style)
{
    if (!date)
        return {};
    DateFormatter formatter;
    // The same style is used for date and time; each setter drops any pattern and rebuilds.
    formatter.setDateStyle(style);
    formatter.setTimeStyle(style);
    return formatter.format(*date);
}

std::string printed(const char* format, double value)
{
    char buffer[64];
    // snprintf cuts output at 63 characters and always ends it with a zero. "%.f" rounds to whole
    // units.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string printed(const char* format, long long value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::optional<DateUtil::Date> DateUtil::stringToDate(std::string_view text, std::string_view format,
                                                     std::string_view timeZone)
{
    DateFormatter formatter(format);
    // An unknown zone gives nullopt rather than a date read in the wrong zone. "" stands for the
    // local zone.
    if (!formatter.setTimeZone(timeZone))
        return std::nullopt;
    return formatter.parse(text);
}

std::optional<DateUtil::Date> DateUtil::stringToDate(std::string_view text, std::string_view format)
{
    return DateFormatter(format).parse(text);
}

std::optional<DateUtil::Date> DateUtil::stringToDate(std::string_view text)
{
    return machineFormatter(kPlainPattern).parse(text);
}

std::optional<DateUtil::Date> DateUtil::stringToDateGMT(std::string_view text)
{
    DateFormatter formatter = machineFormatter(kPlainPattern);
    // This replaces the zone machineFormatter chose, since the plain pattern has no quoted 'Z'.
    formatter.setTimeZone("GMT");
    return formatter.parse(text);
}

std::optional<DateUtil::Date> DateUtil::parseDateString(std::string_view text)
{
    for (std::string_view pattern : kParsePatterns) {
        if (auto date = machineFormatter(pattern).parse(text))
            return date;
    }
    return std::nullopt;
}

std::optional<DateUtil::Date> DateUtil::stringDateFromString(std::string_view text)
{
    return stringDateFormatter().parse(text);
}

DateUtil::Date DateUtil::intervalToDate(double seconds)
{
    // Kept inside the range before a count of seconds is made of it.
    if (std::isnan(seconds))
        return Date();
    // The upper bound is one past the last second, matching what fromUDate accepts as its
    // exclusive limit. For example, 1e30 becomes LastSecond + 1 and NaN gives Date().
    const double kept = std::clamp(seconds, static_cast<double>(DateTime::FirstSecond),
                                   static_cast<double>(DateTime::LastSecond + 1));
    return Date(std::chrono::duration<double>(kept));
}

std::string DateUtil::shortTimeString(const std::optional<Date>& date)
{
    return styled(date, DateFormatter::Style::Short);
}

std::string DateUtil::mediumTimeString(const std::optional<Date>& date)
{
    return styled(date, DateFormatter::Style::Medium);
}

std::string DateUtil::fullTimeString(const std::optional<Date>& date)
{
    return styled(date, DateFormatter::Style::Full);
}

DateFormatter DateUtil::stringDateFormatter()
{
    return machineFormatter(kStringDatePattern);
}

DateFormatter DateUtil::stringDateFormatter(std::string_view format)
{
    return DateFormatter(format);
}

std::string DateUtil::stringDateFromDate(Date date)
{
    return stringDateFormatter().format(date);
}

std::string DateUtil::stringDateFromDate(Date date, std::string_view format)
{
    return stringDateFormatter(format).format(date);
}

std::string DateUtil::stringDateCommonFromDate(Date date)
{
    return machineFormatter(kCommonPattern).format(date);
}

std::string DateUtil::formattedTime(double seconds)
{
    // Beyond what a whole-second count can hold there is nothing to split.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.0e18)
        return "0:" + printed("%.f", seconds);

    std::string text;
    double s = seconds;
    auto whole = [](double value) { return static_cast<long long>(value); };
    // For example, 90061 gives "1 d ", then 3661 % 3600 leaves 61 for the minute step, and the
    // result is "1 d 1:1:1".
    if (s >= 86400) {
        long long all = whole(s);
        text += printed("%lld d ", all / 86400);
        all %= 86400;
        // After the days the hour field is always written, so 1 d 0:1:1
        // cannot be mistaken for a number of minutes and seconds.
        text += printed("%lld:", all / 3600);
        s = static_cast<double>(all % 3600);
    } else if (s >= 3600) {
        text += printed("%lld:", whole(s) / 3600);
        s = static_cast<double>(whole(s) % 3600);
    }
    // For example, 3725 gives "1:" from the hour step, then 125 gives "2:" and leaves 5, so the
    // result is "1:2:5". Below a minute, "0:" stands in for the minutes.
    if (s >= 60) {
        text += printed("%lld:", whole(s) / 60);
        s = static_cast<double>(whole(s) % 60);
    } else {
        text += "0:";
    }
    // The seconds remaining after the hour and minute steps, rounded to a whole number.
    text += printed("%.f", s);
    return text;
}

std::string DateUtil::stringForDate(Date date, const DateFormatter& formatter) const
{
    return formatter.format(date);
}

void DateUtil::dynamicMethod() const
{
    DateFormatter formatter;
    formatter.setDateStyle(DateFormatter::Style::Medium);
    std::string result = stringForDate(DateTime::now(), formatter);
    // Only the date style is set, so this prints the current date without a time.
    std::fprintf(stderr, "The result is: %s\n", result.c_str());
}
