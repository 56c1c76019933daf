/*
 * Converts between a packed 32-bit DOS date-time, with the date in the high 16 bits and the time
 * in the low 16, and its separate fields. Decoding takes the bit fields as they are, without
 * checking their ranges; encoding clamps out-of-range input to what the format can hold.
 */
#include "Archive/ZipFileInfo.h"

#include <algorithm>

namespace zipcontainer {

ZipDosDate zipDosDate(std::uint32_t dosDateTime)
{
    std::uint32_t time = dosDateTime & 0xFFFF;
    std::uint32_t date = dosDateTime >> 16;
    ZipDosDate parts;
    parts.year = static_cast<int>((date >> 9) & 0x7F) + 1980;
    parts.month = static_cast<int>((date >> 5) & 0x0F);
    parts.day = static_cast<int>(date & 0x1F);
    parts.hour = static_cast<int>((time >> 11) & 0x1F);
    parts.minute = static_cast<int>((time >> 5) & 0x3F);
    // Seconds are stored halved in 5 bits, so they decode as even numbers only.
    parts.second = static_cast<int>(time & 0x1F) * 2;
    return parts;
}

std::uint32_t zipDosDateTime(const ZipDosDate& date)
{
    // Seven bits of year above 1980 reach 2107 at most, so years before or after that span become
    // its first or last moment.
    if (date.year < 1980)
        return zipDosDateTime({ 1980, 1, 1, 0, 0, 0 });
    if (date.year > 2107)
        return zipDosDateTime({ 2107, 12, 31, 23, 59, 58 });
    auto field = [](int value, int low, int high) { return static_cast<std::uint32_t>(std::clamp(value, low, high)); };
    std::uint32_t dosDate = static_cast<std::uint32_t>(date.year - 1980) << 9 | field(date.month, 1, 12) << 5 |
                            field(date.day, 1, 31);
    std::uint32_t dosTime = field(date.hour, 0, 23) << 11 | field(date.minute, 0, 59) << 5 |
                            field(date.second, 0, 59) / 2;
    return dosDate << 16 | dosTime;
}

} // namespace zipcontainer
