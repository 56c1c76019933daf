#pragma once
// Formats dates to text and parses them back with ICU: either a pattern
// ("yyyy-MM-dd HH:mm:ss") or a pair of date and time styles, in a locale and
// a time zone. Parsing is strict: the whole text has to match the pattern.
// Dates of years 1 to 9999 are written and read in the proleptic Gregorian
// calendar, as archives and the file system count them: no Julian years
// before 1582.
//
// Like any ICU formatter, one object must not be used by two threads at once;
// copies are independent.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

#include "base/core/DateTime.h"

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

class DateFormatter {
public:
    using Date = DateTime;

    enum class Style { None, Short, Medium, Long, Full };

    // No pattern and no styles (formats to the empty string), the user's
    // default locale and the local time zone.
    DateFormatter();
    // The pattern in the given locale ("" is the user's default locale).
    explicit DateFormatter(std::string_view pattern, std::string_view locale = "");
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    // Setting a pattern replaces the styles; setting a style drops the pattern.
    // dateFormat() answers the pattern in use, including the one the styles
    // stand for.
    std::string dateFormat() const;
    void setDateFormat(std::string_view pattern);
    Style dateStyle() const { return dateStyle_; }
    void setDateStyle(Style style);
    Style timeStyle() const { return timeStyle_; }
    void setTimeStyle(Style style);

    // "" is the user's default locale.
    const std::string& locale() const { return locale_; }
    void setLocale(std::string_view locale);

    // An Olson or ICU zone identifier ("GMT", "UTC", "Asia/Shanghai"); "" is
    // the local zone as the environment (TZ) says when the zone is set.
    // An unknown identifier answers false and leaves the zone as it was.
    const std::string& timeZone() const { return timeZone_; }
    bool setTimeZone(std::string_view identifier);

    std::string format(Date date) const;
    // nullopt unless the whole text is a date in the pattern, of years 1
    // to 9999.
    std::optional<Date> parse(std::string_view text) const;

private:
    void rebuild();

    std::string pattern_;
    Style dateStyle_ = Style::None;
    Style timeStyle_ = Style::None;
    std::string locale_;
    std::string timeZone_;
    std::unique_ptr<icu::DateFormat> format_;
};
