#pragma once
// A moment of years 1 to 9999 (proleptic Gregorian calendar, UTC): the whole
// seconds since 1970-01-01 00:00:00 UTC and the nanoseconds after them, kept
// apart. One 64-bit count of nanoseconds, as the system clock keeps time,
// ends in 1677 and 2262; archives store dates beyond both (zip's NTFS times
// and 7z's run to the year 30828, a pax time to any year), and the file
// system takes 64-bit seconds.
//
// A stored time outside the range is no date: fromUnix() answers nothing.
// A conversion or a sum that would leave it stops at its first or last
// second instead of wrapping around.

#include <chrono>
#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>

class DateTime {
public:
    // 0001-01-01 00:00:00 and 9999-12-31 23:59:59 UTC.
    static constexpr int64_t FirstSecond = -62135596800;
    static constexpr int64_t LastSecond = 253402300799;
    static constexpr uint32_t NanosecondsPerSecond = 1000000000;

    // 1970-01-01 00:00:00 UTC.
    constexpr DateTime() = default;
    // A time of the system clock at any precision.
    template <typename Duration>
    constexpr DateTime(std::chrono::time_point<std::chrono::system_clock, Duration> time)
        : DateTime(time.time_since_epoch())
    {
    }
    // The time since 1970-01-01 00:00:00 UTC.
    template <typename Rep, typename Period>
    constexpr explicit DateTime(std::chrono::duration<Rep, Period> sinceEpoch) : DateTime(DateTime() + sinceEpoch)
    {
    }

    // Nothing outside the range, or for a second's worth of nanoseconds or more.
    static constexpr std::optional<DateTime> fromUnix(int64_t seconds, uint32_t nanoseconds = 0)
    {
        if (seconds < FirstSecond || seconds > LastSecond || nanoseconds >= NanosecondsPerSecond)
            return std::nullopt;
        DateTime date;
        date.seconds_ = seconds;
        date.nanoseconds_ = nanoseconds;
        return date;
    }
    static DateTime now() { return DateTime(std::chrono::system_clock::now()); }

    // Since 1970 (negative before it).
    constexpr int64_t seconds() const { return seconds_; }
    // After seconds(), below a second.
    constexpr uint32_t nanoseconds() const { return nanoseconds_; }
    struct timespec toTimespec() const
    {
        struct timespec value {};
        value.tv_sec = static_cast<time_t>(seconds_);
        value.tv_nsec = static_cast<long>(nanoseconds_);
        return value;
    }

    template <typename Rep, typename Period>
    constexpr DateTime operator+(std::chrono::duration<Rep, Period> span) const
    {
        const auto whole = std::chrono::floor<std::chrono::seconds>(span);
        const auto part = std::chrono::duration_cast<std::chrono::nanoseconds>(span - whole);
        return clamped(seconds_, whole.count(), static_cast<int64_t>(nanoseconds_) + part.count());
    }
    template <typename Rep, typename Period>
    constexpr DateTime operator-(std::chrono::duration<Rep, Period> span) const
    {
        return *this + (-span);
    }

    constexpr auto operator<=>(const DateTime&) const = default;

private:
    // seconds + more seconds + nanoseconds (0 to 2 seconds' worth), kept
    // inside the range.
    static constexpr DateTime clamped(int64_t seconds, int64_t more, int64_t nanoseconds)
    {
        if (nanoseconds >= NanosecondsPerSecond) {
            nanoseconds -= NanosecondsPerSecond;
            ++seconds;
        }
        constexpr int64_t Span = LastSecond - FirstSecond + 1;
        DateTime date;
        if (more > Span || seconds + more > LastSecond) {
            date.seconds_ = LastSecond;
            date.nanoseconds_ = NanosecondsPerSecond - 1;
        } else if (more < -Span || seconds + more < FirstSecond) {
            date.seconds_ = FirstSecond;
        } else {
            date.seconds_ = seconds + more;
            date.nanoseconds_ = static_cast<uint32_t>(nanoseconds);
        }
        return date;
    }

    int64_t seconds_ = 0;
    uint32_t nanoseconds_ = 0;
};
