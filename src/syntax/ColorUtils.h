#pragma once
// Colour makers from 0-255 components, as the scanners' colour tables are
// written.

#include "platform/Color.h"

#include <cstdint>

namespace ColorUtils {

// Each component divided by 255 in single precision, then widened: the
// scanners' colours compare equal to ones made this way anywhere else.
platform::Color colorFromRGB(int32_t red, int32_t green, int32_t blue, double alpha = 1.0);

// 0xRRGGBB: red from bits 16-23, green 8-15, blue 0-7; alpha 1.
platform::Color colorWithHex(int32_t hex);

} // namespace ColorUtils
