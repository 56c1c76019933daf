/*
 * Turns the times, names and numbers a 7z listing shows into text. File times go through Unix
 * seconds and std::chrono calendar types. UTF-16 names go through ICU, which either refuses
 * unpaired surrogates or replaces each with U+FFFD. Numbers go through std::to_string, with
 * optional zero padding.
 */
#include "Archive/7Z/Archive7ZText.h"

#include "base/text/WindowsFileTime.h"

#include <unicode/ustring.h>

#include <chrono>
#include <cstdio>

namespace {

// 10000-01-01 00:00:00 UTC in seconds since 1970.
constexpr int64_t FirstSecondOfYear10000 = 253402300800;

// The output is sized for the worst case up front, so a single ICU call suffices. On failure the
// answer is nothing; otherwise the string is cut to the byte count ICU reports in needed.
std::optional<std::string> convert(std::u16string_view text, bool substitute)
{
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // Each UTF-16 unit becomes at most three UTF-8 bytes.
    std::string result(text.size() * 3, '\0');
    if (substitute) {
        // With 0xFFFD given as the substitute, an unpaired surrogate no longer fails the
        // conversion.
        u_strToUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &needed, source, length, 0xFFFD,
                           nullptr, &status);
    } else {
        u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &needed, source, length, &status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    // needed is the UTF-8 length. For example, u"é" is one unit, gets 3 bytes of room and is cut
    // to 2.
    result.resize(static_cast<size_t>(needed));
    return result;
}

} // namespace

int64_t archive7ZFileTimeToUnixSeconds(uint64_t fileTime)
{
    return WindowsFileTime::unixSeconds(fileTime);
}

std::optional<std::string> archive7ZFileTimeToString(uint64_t fileTime)
{
    const int64_t seconds = archive7ZFileTimeToUnixSeconds(fileTime);
    // A later year would need more than the four digits of the fixed format.
    if (seconds >= FirstSecondOfYear10000)
        return std::nullopt;
    const std::chrono::sys_seconds time{std::chrono::seconds(seconds)};
    // Flooring to days, rather than truncating, puts a time before 1970 on the earlier day with a
    // non-negative time of day. For example, -1 second gives 1969-12-31 23:59:59.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return std::string(text);
}

std::optional<std::string> archive7ZUtf16ToUtf8(std::u16string_view text)
{
    return convert(text, false);
}

std::string archive7ZUtf16ToUtf8Lenient(std::u16string_view text)
{
    // Gives an empty string when ICU fails even while substituting.
    return convert(text, true).value_or(std::string());
}

std::string archive7ZUInt64ToString(uint64_t value)
{
    return std::to_string(value);
}

std::string archive7ZUIntToString(uint32_t value, int width)
{
    std::string text = std::to_string(value);
    // For example, 7 with width 3 gives "007"; a number already at least width digits long is left
    // as it is.
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

