#pragma once
// A colour as calibrated RGB components and alpha, each 0-1: plain data the
// headless layers hand to whatever draws.

#include <string>

namespace platform {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static Color black() { return Color{0, 0, 0, 1}; }
    bool operator==(const Color&) const = default;
};

// "#RRGGBB", each component rounded to 0-255 (alpha is not written).
std::string hexString(const Color& color);

} // namespace platform
