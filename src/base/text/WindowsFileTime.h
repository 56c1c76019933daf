#pragma once
// The file time that rar, 7z and zip's NTFS field store: 100-nanosecond
// units since 1601-01-01 UTC, the epoch of Windows.

#include <cstdint>
#include <optional>

#include "base/core/DateTime.h"

namespace WindowsFileTime {

inline constexpr uint64_t UnitsPerSecond = 10000000;
inline constexpr uint32_t NanosecondsPerUnit = 100;
// Seconds from 1601-01-01 to 1970-01-01.
inline constexpr int64_t EpochOffset = 11644473600;

// Whole seconds since 1970 (negative before it).
constexpr int64_t unixSeconds(uint64_t fileTime)
{
    return static_cast<int64_t>(fileTime / UnitsPerSecond) - EpochOffset;
}

// The part of a second after unixSeconds, in nanoseconds.
constexpr uint32_t nanoseconds(uint64_t fileTime)
{
    return static_cast<uint32_t>(fileTime % UnitsPerSecond * NanosecondsPerUnit);
}

// The date to the tick; nothing after the year 9999, which the field can
// reach (it runs to 30828).
inline std::optional<DateTime> toDate(uint64_t fileTime)
{
    return DateTime::fromUnix(unixSeconds(fileTime), nanoseconds(fileTime));
}

} // namespace WindowsFileTime
