#include "base/find/FindTextScanner.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <vector>

namespace {

constexpr size_t Block = 32;

// Whether the unit is one of the set's first Size members; every unit is,
// for a set of none. Written out, bitwise and not looped, so that the
// compiler sees straight-line code it can put in vector registers.
// (The answer is as wide as a unit, so that the compiler need not widen the
// comparisons' lanes.)
template <size_t Size>
uint16_t isAmong(char16_t unit, const std::array<char16_t, 4>& set)
{
    uint16_t in = Size == 0 ? 1 : unit == set[0];
    if constexpr (Size > 1)
        in |= unit == set[1];
    if constexpr (Size > 2)
        in |= unit == set[2];
    if constexpr (Size > 3)
        in |= unit == set[3];
    return in;
}

// For every BMP unit, the next unit with the same simple folding, round in
// a cycle: the units that match one folded pattern unit.
const std::array<char16_t, 0x10000>& sameFoldCycle()
{
    static const std::array<char16_t, 0x10000> table = [] {
        const std::array<char16_t, 0x10000>& fold = FindTextScanner::bmpFolding();
        std::array<char16_t, 0x10000> next{};
        std::vector<int32_t> first(0x10000, -1);
        std::vector<char16_t> last(0x10000);
        for (uint32_t c = 0; c < 0x10000; ++c) {
            const char16_t f = fold[c];
            next[c] = static_cast<char16_t>(c);
            if (first[f] >= 0)
                next[last[f]] = static_cast<char16_t>(c);
            else
                first[f] = static_cast<int32_t>(c);
            last[f] = static_cast<char16_t>(c);
        }
        for (uint32_t f = 0; f < 0x10000; ++f)
            if (first[f] >= 0)
                next[last[f]] = static_cast<char16_t>(first[f]);
        return next;
    }();
    return table;
}

} // namespace

const std::array<char16_t, 0x10000>& FindTextScanner::bmpFolding()
{
    static const std::array<char16_t, 0x10000> table = [] {
        std::array<char16_t, 0x10000> folded{};
        for (UChar32 c = 0; c < 0x10000; ++c) {
            const UChar32 f = U16_IS_SURROGATE(c) ? c : u_foldCase(c, U_FOLD_CASE_DEFAULT);
            // No BMP character folds outside the BMP; were one to, it is
            // left unfolded rather than truncated.
            folded[c] = static_cast<char16_t>(f <= 0xFFFF ? f : c);
        }
        return folded;
    }();
    return table;
}

FindTextScanner FindTextScanner::exact(std::u16string_view pattern)
{
    const char16_t first = pattern.front();
    const char16_t last = pattern.back();
    return FindTextScanner({first, first, first, first}, pattern.size() - 1, {last, last, last, last}, 1, 1);
}

std::optional<FindTextScanner> FindTextScanner::folded(UChar32 folded)
{
    if (folded > 0xFFFF || U16_IS_SURROGATE(folded))
        return std::nullopt;
    const auto start = static_cast<char16_t>(folded);
    // Folding is idempotent, so a folded unit is in its own cycle; anything
    // else is left to the caller's slow way.
    if (bmpFolding()[start] != start)
        return std::nullopt;
    const std::array<char16_t, 0x10000>& next = sameFoldCycle();
    UnitSet set;
    set.fill(start);
    size_t count = 1;
    for (char16_t unit = next[start]; unit != start; unit = next[unit]) {
        if (count == set.size())
            return std::nullopt;
        set[count++] = unit;
    }
    return FindTextScanner(set, 0, set, count, 0);
}

template <size_t FirstSize, size_t SecondSize>
size_t FindTextScanner::nextOf(std::u16string_view text, size_t from) const
{
    // Copied out so that no store could change them in the compiler's eyes.
    const UnitSet first = first_;
    const UnitSet second = second_;
    const size_t distance = distance_;
    const char16_t* units = text.data();
    auto candidate = [&](size_t at) {
        return isAmong<FirstSize>(units[at], first) & isAmong<SecondSize>(units[at + distance], second);
    };
    size_t at = from;
    for (; at + distance + Block <= text.size(); at += Block) {
        uint16_t any = 0;
        for (size_t k = 0; k < Block; ++k)
            any |= candidate(at + k);
        if (any != 0)
            break;
    }
    for (; at + distance < text.size(); ++at)
        if (candidate(at))
            return at;
    return npos;
}

size_t FindTextScanner::next(std::u16string_view text, size_t from) const
{
    // The sets' sizes are told to the compiler, which then compares each
    // distinct member only.
    if (secondSize_ == 1)
        return nextOf<1, 1>(text, from);
    switch (firstSize_) {
    case 1:
        return nextOf<1, 0>(text, from);
    case 2:
        return nextOf<2, 0>(text, from);
    case 3:
        return nextOf<3, 0>(text, from);
    default:
        return nextOf<4, 0>(text, from);
    }
}
