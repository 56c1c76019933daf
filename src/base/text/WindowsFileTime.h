#pragma once
// The file time that rar, 7z and zip's NTFS field store: 100-nanosecond
// units since 1601-01-01 UTC, the epoch of Windows.

#include <chrono>
#include <cstdint>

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

inline std::chrono::system_clock::time_point toDate(uint64_t fileTime)
{
    using Duration = std::chrono::system_clock::duration;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<Duration>(std::chrono::seconds(unixSeconds(fileTime))) +
        std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(nanoseconds(fileTime))));
}

} // namespace WindowsFileTime
