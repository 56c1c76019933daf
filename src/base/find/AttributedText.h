#pragma once
// A text with styled spans, kept as plain data so that the library needs no
// user-interface toolkit; the window layer turns it into its own rich text.

#include "base/find/FindRange.h"

#include <cstdint>
#include <string>
#include <vector>

struct TextColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    bool operator==(const TextColor&) const = default;
};

struct AttributedRun {
    FindRange range;
    TextColor foreground;
    TextColor background;
    int underlineStyle = 0; // 0 none, 1 single

    bool operator==(const AttributedRun&) const = default;
};

struct AttributedText {
    std::u16string text;
    std::vector<AttributedRun> runs;
};
