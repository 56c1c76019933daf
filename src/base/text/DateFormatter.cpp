/*
 * Wraps one ICU DateFormat built from the stored pattern, styles, locale and zone identifier.
 * Every setter stores its value and calls rebuild, which makes a fresh ICU formatter or leaves
 * format_ null when any step fails. format and parse read only format_, so a failed rebuild makes
 * them answer "" and nullopt. DateTime values are turned into ICU milliseconds and back. fromUDate
 * refuses any result outside the years DateTime covers.
 */
#include "base/text/DateFormatter.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

// Indexed by DateFormatter::Style.
constexpr std::array<icu::DateFormat::EStyle, 5> kIcuStyles = {
    icu::DateFormat::kNone, icu::DateFormat::kShort, icu::DateFormat::kMedium,
    icu::DateFormat::kLong, icu::DateFormat::kFull,
};

// The enum order must match the table, since the value is used directly as an index.
icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    return kIcuStyles[static_cast<size_t>(style)];
}

// The zone is looked up afresh each time, so a change of TZ during the run
// is seen by the next formatter (ICU's own default zone is fixed at first use).
std::unique_ptr<icu::TimeZone> makeZone(const std::string& identifier)
{
    // An empty identifier asks the host for its zone each time, not ICU's cached default.
    if (identifier.empty())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    // ICU answers an unrecognized identifier with its "Unknown" zone rather than null, so that
    // zone is rejected by comparison.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return nullptr;
    return zone;
}

// Milliseconds since 1970: every date of the range, exactly, in a double.
UDate toUDate(DateFormatter::Date date)
{
    // Nanoseconds below a millisecond are dropped. For example, 1 s and 999999999 ns gives 1999
    // ms.
    return static_cast<UDate>(date.seconds() * 1000 + date.nanoseconds() / 1000000);
}

std::optional<DateFormatter::Date> fromUDate(UDate udate)
{
    constexpr double Earliest = DateTime::FirstSecond * 1000.0;
    constexpr double Latest = (DateTime::LastSecond + 1) * 1000.0;
    if (!(udate >= Earliest && udate < Latest))
        return std::nullopt;
    const int64_t milliseconds = std::llround(std::floor(udate));
    // Integer division truncates toward zero, so negative times are stepped down one second to
    // keep the remainder between 0 and 999. For example, -1500 ms gives -1 - 1 = -2 s, and -1500 -
    // (-2000) = 500 ms.
    const int64_t seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    return DateTime::fromUnix(seconds, static_cast<uint32_t>(milliseconds - seconds * 1000) * 1000000);
}

// Gregorian dates before 1582 too, as every other count of dates here.
void makeProlepticGregorian(icu::DateFormat& format)
{
    // The calendar is changed on a clone and handed over only if the change succeeds. A calendar
    // that is not Gregorian, as some locales use, is left untouched.
    std::unique_ptr<icu::Calendar> calendar(format.getCalendar()->clone());
    auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(calendar.get());
    if (!gregorian)
        return;
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setGregorianChange(U_DATE_MIN, status);
    if (U_SUCCESS(status))
        format.adoptCalendar(calendar.release());
}

} // namespace

DateFormatter::DateFormatter()
{
    rebuild();
}

DateFormatter::DateFormatter(std::string_view pattern, std::string_view locale)
    : pattern_(pattern), locale_(locale)
{
    rebuild();
}

DateFormatter::DateFormatter(const DateFormatter& other)
    : pattern_(other.pattern_), dateStyle_(other.dateStyle_), timeStyle_(other.timeStyle_),
      locale_(other.locale_), timeZone_(other.timeZone_)
{
    // The ICU object is cloned, so the copy does not share mutable formatter state with the
    // original.
    if (other.format_)
        format_.reset(other.format_->clone());
}

DateFormatter& DateFormatter::operator=(const DateFormatter& other)
{
    if (this != &other) {
        // Building the full copy first means a failure while cloning leaves *this unchanged.
        DateFormatter copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

void DateFormatter::rebuild()
{
    // Reset first, so any early return below leaves no formatter, and format and parse then answer
    // empty.
    format_.reset();
    icu::Locale locale = locale_.empty() ? icu::Locale::getDefault() : icu::Locale(locale_.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    // The styles are used only when there is no pattern and at least one style is set. Otherwise
    // even an empty pattern builds a SimpleDateFormat, which formats to "".
    bool useStyles = pattern_.empty() && (dateStyle_ != Style::None || timeStyle_ != Style::None);
    if (useStyles)
        format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle_), icuStyle(timeStyle_), locale));
    else
        format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern_), locale, status);
    if (!format || U_FAILURE(status))
        return;
    std::unique_ptr<icu::TimeZone> zone = makeZone(timeZone_);
    if (!zone)
        return;
    // The zone is held by the calendar, so it is set after the calendar is replaced. Setting it
    // earlier would lose it with the old calendar.
    makeProlepticGregorian(*format);
    format->adoptTimeZone(zone.release());
    // Not lenient: no out-of-range fields, no blanks skipped between fields,
    // no literal that is only half there.
    format->setLenient(false);
    // Both attribute calls share status; the check below catches a failure in either.
    format->setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
    format->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
    if (U_FAILURE(status))
        return;
    format_ = std::move(format);
}

std::string DateFormatter::dateFormat() const
{
    // A formatter made from styles is usually a SimpleDateFormat too, so its generated pattern is
    // answered. Otherwise the stored pattern is answered.
    if (auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format_.get())) {
        icu::UnicodeString pattern;
        std::string out;
        simple->toPattern(pattern).toUTF8String(out);
        return out;
    }
    return pattern_;
}

void DateFormatter::setDateFormat(std::string_view pattern)
{
    pattern_ = pattern;
    rebuild();
}

void DateFormatter::setDateStyle(Style style)
{
    dateStyle_ = style;
    pattern_.clear();
    rebuild();
}

void DateFormatter::setTimeStyle(Style style)
{
    timeStyle_ = style;
    pattern_.clear();
    rebuild();
}

void DateFormatter::setLocale(std::string_view locale)
{
    locale_ = locale;
    rebuild();
}

bool DateFormatter::setTimeZone(std::string_view identifier)
{
    std::string wanted(identifier);
    // The identifier is tried before it is stored, so a bad one leaves both the zone and the
    // formatter as they were. "" is always accepted.
    if (!wanted.empty() && !makeZone(wanted))
        return false;
    timeZone_ = std::move(wanted);
    rebuild();
    return true;
}

std::string DateFormatter::format(Date date) const
{
    if (!format_)
        return {};
    icu::UnicodeString text;
    format_->format(toUDate(date), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<DateFormatter::Date> DateFormatter::parse(std::string_view text) const
{
    // StringPiece takes an int32_t length, so longer texts are refused before the conversion.
    if (!format_ || text.empty() || text.size() > static_cast<size_t>(INT32_MAX))
        return std::nullopt;
    icu::UnicodeString utext = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    UDate udate = format_->parse(utext, position);
    // The position counts UTF-16 units of utext, so it is compared with utext.length(), not
    // text.size(). Text left over after a valid date fails.
    if (position.getErrorIndex() >= 0 || position.getIndex() != utext.length())
        return std::nullopt;
    return fromUDate(udate);
}
