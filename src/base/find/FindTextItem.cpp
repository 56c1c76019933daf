/*
 * Builds one hit for display: the constructor never leaves the line pointer empty, so showedText()
 * and attributedString() can always dereference it, and the hit's offset within its line places
 * the highlight.
 */
#include "base/find/FindTextItem.h"

#include <cstdio>

namespace {

constexpr TextColor Red{255, 0, 0, 255};
constexpr TextColor LightGrey{170, 170, 170, 255};
constexpr int SingleUnderline = 1;

} // namespace

// A null showedText becomes an empty shared string, so every item holds a line.
FindTextItem::FindTextItem(FindRange range, FindRange showedRange, SharedLine showedText,
                           std::u16string replacedText)
    : range_(range),
      showedRange_(showedRange),
      showedText_(showedText ? std::move(showedText) : std::make_shared<const std::u16string>()),
      replacedText_(std::move(replacedText))
{
}

FindTextItem FindTextItem::instanceWithRange(FindRange range, FindRange showedRange, std::u16string showedText,
                                             std::u16string replacedText)
{
    return FindTextItem(range, showedRange, std::make_shared<const std::u16string>(std::move(showedText)),
                        std::move(replacedText));
}

FindRange FindTextItem::rangeInShowRange() const
{
    // Subtracts the line's start: a hit at {12, 3} on a line at {10, 8} gives {2, 3}.
    return {range_.location - showedRange_.location, range_.length};
}

AttributedText FindTextItem::attributedString() const
{
    // One attribute run covers just the hit, at its place within the shown line.
    return {*showedText_, {{rangeInShowRange(), Red, LightGrey, SingleUnderline}}};
}

std::string FindTextItem::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<FindTextItem:" + std::string(address) + ">Range:" + describe(range_);
}
