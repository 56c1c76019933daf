#pragma once
// A font by family and size. An empty family stands for the desktop's
// general user-interface font, whatever the desktop says it is.

#include <string>

namespace platform {

struct Font {
    std::string family;
    double pointSize = 12;

    static Font systemFont(double pointSize) { return Font{"", pointSize}; }
    bool operator==(const Font&) const = default;
};

} // namespace platform
