#pragma once
// The DOS date and time that zip and rar headers store: one 32-bit field,
// the date in the high half and the time in the low half, in two-second
// steps, years 1980 to 2107, with no time zone (the writer's local time).
//
// Decoded here from the raw field for both formats, so no conversion runs
// through a C library buffer that other threads share.

#include <cstdint>

#include "base/core/DateTime.h"

namespace DosDateTime {

struct Parts {
    int year = 1980;
    int month = 1; // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const Parts&) const = default;
};

Parts decode(uint32_t dosDateTime);
// Out-of-range parts are clamped into what DOS can hold, so a date before
// 1980 becomes 1980-01-01 00:00:00.
uint32_t encode(const Parts& parts);

// The moment the field names in the local time zone (TZ), safe to call
// from several threads at once.
DateTime toLocalDate(uint32_t dosDateTime);
// The local time of a moment as DOS fields.
uint32_t fromLocalDate(DateTime date);

} // namespace DosDateTime
