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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>
#include <type_traits>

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
        const Split split = splitOf(span);
        return clamped(seconds_, split.seconds, static_cast<int64_t>(nanoseconds_) + split.nanoseconds);
    }
    template <typename Rep, typename Period>
    constexpr DateTime operator-(std::chrono::duration<Rep, Period> span) const
    {
        // Negated here rather than as a duration: the smallest count has no
        // negative.
        const Split split = splitOf(span);
        if (split.nanoseconds == 0)
            return clamped(seconds_, -split.seconds, nanoseconds_);
        return clamped(seconds_, -split.seconds - 1,
                       static_cast<int64_t>(nanoseconds_) + (NanosecondsPerSecond - split.nanoseconds));
    }

    constexpr auto operator<=>(const DateTime&) const = default;

private:
    static constexpr int64_t Span = LastSecond - FirstSecond + 1;

    // A span as whole seconds, floored, and the nanoseconds after them. The
    // seconds stop at twice the range either way: any more leave it all the
    // same, and so the sums below stay far inside 64 bits.
    struct Split {
        int64_t seconds;
        int64_t nanoseconds;
    };
    template <typename Rep, typename Period>
    static constexpr Split splitOf(std::chrono::duration<Rep, Period> span)
    {
        constexpr int64_t Limit = 2 * Span;
        if constexpr (std::is_floating_point_v<Rep>) {
            // Kept inside the limit before it becomes a whole count; no
            // number at all is no span.
            const double total = std::chrono::duration<double>(span).count();
            if (!(total == total))
                return {0, 0};
            const double whole = std::clamp(std::floor(total), static_cast<double>(-Limit), static_cast<double>(Limit));
            const double part = std::clamp(total - whole, 0.0, 1.0) * NanosecondsPerSecond;
            return {static_cast<int64_t>(whole),
                    std::min<int64_t>(static_cast<int64_t>(part), NanosecondsPerSecond - 1)};
        }
        static_assert(std::is_signed_v<Rep> && sizeof(Rep) <= sizeof(int64_t), "a signed count of ticks");
        const int64_t count = span.count();
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        if constexpr (Period::den == 1) {
            if (__builtin_mul_overflow(count, static_cast<int64_t>(Period::num), &seconds))
                seconds = count < 0 ? -Limit : Limit;
        } else {
            static_assert(Period::num == 1 && NanosecondsPerSecond % Period::den == 0,
                          "a tick of a whole number of nanoseconds");
            constexpr int64_t PerSecond = Period::den;
            seconds = count / PerSecond;
            int64_t rest = count % PerSecond;
            if (rest < 0) {
                rest += PerSecond;
                --seconds;
            }
            nanoseconds = rest * (NanosecondsPerSecond / PerSecond);
        }
        return {std::clamp(seconds, -Limit, Limit), nanoseconds};
    }

    // seconds + more seconds + nanoseconds (0 to 2 seconds' worth), kept
    // inside the range. `more` is within two ranges (splitOf) and `seconds`
    // inside one, so their sum cannot overflow.
    static constexpr DateTime clamped(int64_t seconds, int64_t more, int64_t nanoseconds)
    {
        if (nanoseconds >= NanosecondsPerSecond) {
            nanoseconds -= NanosecondsPerSecond;
            ++seconds;
        }
        const int64_t sum = seconds + more;
        DateTime date;
        if (sum > LastSecond) {
            date.seconds_ = LastSecond;
            date.nanoseconds_ = NanosecondsPerSecond - 1;
        } else if (sum < FirstSecond) {
            date.seconds_ = FirstSecond;
        } else {
            date.seconds_ = sum;
            date.nanoseconds_ = static_cast<uint32_t>(nanoseconds);
        }
        return date;
    }

    int64_t seconds_ = 0;
    uint32_t nanoseconds_ = 0;
};
