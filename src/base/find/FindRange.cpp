/*
 * Formats a range into a 64-byte buffer, which holds any two size_t values.
 */
#include "base/find/FindRange.h"

#include <cstdio>

std::string describe(const FindRange& range)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{%zu, %zu}", range.location, range.length);
    return buffer;
}
