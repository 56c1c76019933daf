/*
 * Packs and unpacks the DOS date-time field, and converts it to and from a moment in local time.
 * decode and encode do only bit work. toLocalDate runs decode and then mktime, caching one answer
 * per thread, and fromLocalDate runs localtime_r into a caller-owned tm and then encode.
 */
#include "Archive/core/DosDateTime.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace DosDateTime {

Parts decode(uint32_t dosDateTime)
{
    const uint32_t time = dosDateTime & 0xFFFF;
    const uint32_t date = dosDateTime >> 16;
    Parts parts;
    parts.year = static_cast<int>((date >> 9) & 0x7F) + 1980;
    parts.month = static_cast<int>((date >> 5) & 0x0F);
    parts.day = static_cast<int>(date & 0x1F);
    parts.hour = static_cast<int>((time >> 11) & 0x1F);
    parts.minute = static_cast<int>((time >> 5) & 0x3F);
    // Seconds are stored halved, so the 5-bit value 29 reads back as 58, and a second of 59 comes
    // back as 58 after encode.
    parts.second = static_cast<int>(time & 0x1F) * 2;
    return parts;
}

uint32_t encode(const Parts& parts)
{
    // An out-of-range year replaces every field with the nearest end of the range, not the year
    // alone.
    if (parts.year < 1980)
        return encode({1980, 1, 1, 0, 0, 0});
    if (parts.year > 2107)
        return encode({2107, 12, 31, 23, 59, 58});
    // Inside the range each field is clamped on its own, and the day only to 1 to 31, whatever the
    // month.
    const auto field = [](int value, int low, int high) { return static_cast<uint32_t>(std::clamp(value, low, high)); };
    const uint32_t date = static_cast<uint32_t>(parts.year - 1980) << 9 | field(parts.month, 1, 12) << 5 |
                          field(parts.day, 1, 31);
    const uint32_t time = field(parts.hour, 0, 23) << 11 | field(parts.minute, 0, 59) << 5 |
                          field(parts.second, 0, 59) / 2;
    return date << 16 | time;
}

DateTime toLocalDate(uint32_t dosDateTime)
{
    // mktime reads the zone rules on every call, and the entries of one
    // archive share few dates: each thread keeps its last answer, for the
    // same zone.
    thread_local std::optional<std::pair<uint32_t, std::string>> lastKey;
    thread_local DateTime lastDate;
    // The TZ text is part of the key, so a zone change between calls misses the cache.
    const char* zone = std::getenv("TZ");
    std::pair<uint32_t, std::string> key(dosDateTime, zone ? zone : "");
    if (lastKey == key)
        return lastDate;
    const Parts parts = decode(dosDateTime);
    std::tm local {};
    local.tm_year = parts.year - 1900;
    local.tm_mon = parts.month - 1;
    local.tm_mday = parts.day;
    local.tm_hour = parts.hour;
    local.tm_min = parts.minute;
    local.tm_sec = parts.second;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    local.tm_isdst = -1;
    lastDate = DateTime::fromUnix(std::mktime(&local)).value_or(DateTime());
    lastKey = std::move(key);
    return lastDate;
}

uint32_t fromLocalDate(DateTime date)
{
    const time_t when = static_cast<time_t>(date.seconds());
    std::tm local {};
    // When localtime_r fails, the default Parts encode the start of the DOS range.
    if (!localtime_r(&when, &local))
        return encode({});
    return encode({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

} // namespace DosDateTime
