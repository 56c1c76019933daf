#pragma once
// Dates to and from text with the program's fixed patterns. Machine patterns
// (the ones named below) are read and written in the en_US_POSIX locale, so
// month names and digits never depend on the user's language; patterns given
// by the caller and the style formats follow the user's locale. Unless said
// otherwise, texts are in the local time zone.

#include <optional>
#include <string>
#include <string_view>

#include "base/text/DateFormatter.h"

class DateUtil {
public:
    using Date = DateFormatter::Date;

    // Parsing: nullopt for an empty text or one that is not wholly a date in
    // the pattern.
    // timeZone is a zone identifier, "" for the local zone; an unknown
    // identifier parses nothing.
    static std::optional<Date> stringToDate(std::string_view text, std::string_view format, std::string_view timeZone);
    static std::optional<Date> stringToDate(std::string_view text, std::string_view format);
    // "yyyy-MM-dd HH:mm:ss", local time.
    static std::optional<Date> stringToDate(std::string_view text);
    // "yyyy-MM-dd HH:mm:ss" in GMT, whatever the local zone.
    static std::optional<Date> stringToDateGMT(std::string_view text);
    // Tries "yyyy-MM-dd'T'HH:mm:ssZ", "dd MMM yyyy HH:mm:ss Z" and
    // "yyyy-MM-dd'T'HH:mm:ss'Z'" (the trailing Z meaning UTC), in that order.
    static std::optional<Date> parseDateString(std::string_view text);
    // With stringDateFormatter().
    static std::optional<Date> stringDateFromString(std::string_view text);
    // Seconds since 1 January 1970 UTC.
    static Date intervalToDate(double seconds);

    // Formatting in the user's locale; the empty string for no date.
    static std::string shortTimeString(const std::optional<Date>& date);
    // Medium date and medium time: how the browser shows an item's dates,
    // whether the item is in an archive or on disk.
    static std::string mediumTimeString(const std::optional<Date>& date);
    static std::string fullTimeString(const std::optional<Date>& date);

    // "dd MMM yyyy HH:mm:ss.SSS ZZZ"
    static DateFormatter stringDateFormatter();
    // A formatter for the caller's pattern in the user's locale.
    static DateFormatter stringDateFormatter(std::string_view format);
    static std::string stringDateFromDate(Date date);
    static std::string stringDateFromDate(Date date, std::string_view format);
    // "yyyy-MM-dd HH:mm:ss.SSS"
    static std::string stringDateCommonFromDate(Date date);

    // A duration for people: "0:42", "1:15", "1:2:5"; from one day on
    // "1 d 1:1:1" (days, then hours:minutes:seconds).
    static std::string formattedTime(double seconds);

    std::string stringForDate(Date date, const DateFormatter& formatter) const;
    // Logs today's date in the medium date style to stderr.
    void dynamicMethod() const;
};
