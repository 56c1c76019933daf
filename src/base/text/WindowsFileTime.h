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

// A date of the system clock for Unix seconds and nanoseconds. The clock
// counts nanoseconds in 64 bits (years 1677 to 2262): a time past either end
// is clamped to it instead of wrapping around to the other. The clock's very
// first instant is left out: it stands for "no date" in the entry tree.
inline std::chrono::system_clock::time_point clampedUnixDate(int64_t seconds, uint32_t nanoseconds)
{
    using Clock = std::chrono::system_clock;
    using Duration = Clock::duration;
    constexpr int64_t Latest = std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count();
    constexpr int64_t Earliest = std::chrono::duration_cast<std::chrono::seconds>(Duration::min()).count() + 1;
    if (seconds >= Latest)
        return Clock::time_point(Duration::max());
    if (seconds < Earliest)
        return Clock::time_point(std::chrono::duration_cast<Duration>(std::chrono::seconds(Earliest)));
    return Clock::time_point(std::chrono::duration_cast<Duration>(std::chrono::seconds(seconds)) +
                             std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(nanoseconds)));
}

inline std::chrono::system_clock::time_point toDate(uint64_t fileTime)
{
    return clampedUnixDate(unixSeconds(fileTime), nanoseconds(fileTime));
}

} // namespace WindowsFileTime
