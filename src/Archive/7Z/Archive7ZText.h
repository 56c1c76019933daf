#pragma once
// The texts the 7z drivers make: entry times, names and numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A Windows file time (100-nanosecond units since 1601-01-01 UTC) as
// "YYYY-MM-DD HH:MM:SS" in UTC, proleptic Gregorian; fractions of a second
// are dropped. Nothing for a time after the year 9999.
std::optional<std::string> archive7ZFileTimeToString(uint64_t fileTime);
// The same time as seconds since 1970-01-01 UTC, rounded down.
int64_t archive7ZFileTimeToUnixSeconds(uint64_t fileTime);

// UTF-16 to UTF-8, surrogate pairs joined; nothing when a surrogate is unpaired.
std::optional<std::string> archive7ZUtf16ToUtf8(std::u16string_view text);
// The same, with U+FFFD for each unpaired surrogate, so no name is lost.
std::string archive7ZUtf16ToUtf8Lenient(std::u16string_view text);

std::string archive7ZUInt64ToString(uint64_t value);
// Decimal, padded with zeros on the left to at least width digits.
std::string archive7ZUIntToString(uint32_t value, int width);

