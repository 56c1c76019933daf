/*
 * Stores the shared text with one palette index per UTF-16 unit; palette_[0] holds the initial
 * attributes and every unit starts at 0. setAttributes interns a set through paletteIndex and
 * fills a range's indices, while attributesAt and runs read them back, merging neighbours whose
 * index is equal.
 */
#include "platform/TextStorage.h"

#include <algorithm>

namespace platform {

TextStorage::TextStorage(std::u16string text, TextAttributes initial)
    : TextStorage(std::make_shared<const std::u16string>(std::move(text)), std::move(initial))
{
}

// A null text becomes an empty one, so text_ is never null and length() needs no check.
TextStorage::TextStorage(std::shared_ptr<const std::u16string> text, TextAttributes initial)
    : text_(text ? std::move(text) : std::make_shared<const std::u16string>())
    , palette_{std::move(initial)}
    , unitAttributes_(text_->size(), 0)
{
}

uint32_t TextStorage::paletteIndex(const TextAttributes& attributes)
{
    // Scanners paint with a handful of sets, so a linear look-up from the
    // newest entry finds the usual one at once.
    for (size_t i = palette_.size(); i-- > 0;)
        if (palette_[i] == attributes)
            return static_cast<uint32_t>(i);
    // The palette only grows: a set that no unit uses any more keeps its entry.
    palette_.push_back(attributes);
    return static_cast<uint32_t>(palette_.size() - 1);
}

void TextStorage::setAttributes(const TextAttributes& attributes, const Range& range)
{
    const Range target = clipped(range, length());
    // A target empty after clipping returns before paletteIndex, so the palette gains no entry.
    if (target.length == 0)
        return;
    const uint32_t index = paletteIndex(attributes);
    std::fill(unitAttributes_.begin() + static_cast<ptrdiff_t>(target.location),
              unitAttributes_.begin() + static_cast<ptrdiff_t>(target.end()), index);
}

const TextAttributes& TextStorage::attributesAt(uint64_t index, Range* effective) const
{
    if (index >= length()) {
        if (effective)
            *effective = Range{length(), 0};
        return palette_.front();
    }
    const uint32_t value = unitAttributes_[index];
    if (effective) {
        // Widens while the index matches: indices [0,1,1,0] looked up at 1 give the range {1, 2}.
        uint64_t first = index;
        while (first > 0 && unitAttributes_[first - 1] == value)
            --first;
        uint64_t last = index + 1;
        while (last < length() && unitAttributes_[last] == value)
            ++last;
        *effective = Range{first, last - first};
    }
    return palette_[value];
}

std::vector<AttributeRun> TextStorage::runs() const
{
    std::vector<AttributeRun> result;
    uint64_t start = 0;
    // i goes one past the end so the last run is flushed; indices [0,0,1] give runs {0,2} and
    // {2,1}, and an empty text gives none.
    for (uint64_t i = 1; i <= length(); ++i) {
        if (i < length() && unitAttributes_[i] == unitAttributes_[start])
            continue;
        result.push_back(AttributeRun{Range{start, i - start}, palette_[unitAttributes_[start]]});
        start = i;
    }
    return result;
}

} // namespace platform
