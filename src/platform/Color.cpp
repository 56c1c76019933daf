/*
 * Formats a colour as "#RRGGBB" text.
 */
#include "platform/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

int byteOf(double component)
{
    // Clamped, then rounded to nearest: 0.5 gives 127.5, which lround makes 128.
    return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

} // namespace

std::string hexString(const Color& color)
{
    // Seven characters plus the terminating NUL.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byteOf(color.red), byteOf(color.green),
                  byteOf(color.blue));
    return text;
}

} // namespace platform
