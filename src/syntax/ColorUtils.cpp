/*
 * Turns 0-255 components and 0xRRGGBB values into platform colours; colorWithHex splits the value
 * into its three bytes and passes them to colorFromRGB with alpha 1.
 */
#include "syntax/ColorUtils.h"

namespace ColorUtils {

namespace {

double component(int32_t value)
{
    return static_cast<double>(static_cast<float>(value) / 255.0f);
}

} // namespace

platform::Color colorFromRGB(int32_t red, int32_t green, int32_t blue, double alpha)
{
    return platform::Color{component(red), component(green), component(blue), alpha};
}

platform::Color colorWithHex(int32_t hex)
{
    // Example: 0x3366CC gives red 51, green 102 and blue 204, so the red component is about 0.2.
    return colorFromRGB((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

} // namespace ColorUtils
