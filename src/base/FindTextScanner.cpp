#include "base/FindTextScanner.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <vector>

namespace {

constexpr size_t Block = 32;

bool inSet(char16_t unit, char16_t a, char16_t b, char16_t c, char16_t d)
{
    // Bitwise, not short-circuit: no branch for the compiler to keep.
    return (unit == a) | (unit == b) | (unit == c) | (unit == d);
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
    return FindTextScanner({first, first, first, first}, pattern.size() - 1, {last, last, last, last});
}

std::optional<FindTextScanner> FindTextScanner::folded(UChar32 folded)
{
    if (folded > 0xFFFF || U16_IS_SURROGATE(folded))
        return std::nullopt;
    // Folding is idempotent, so `folded` is in its own cycle.
    const std::array<char16_t, 0x10000>& next = sameFoldCycle();
    const auto start = static_cast<char16_t>(folded);
    UnitSet set;
    set.fill(start);
    size_t count = 1;
    for (char16_t unit = next[start]; unit != start; unit = next[unit]) {
        if (count == set.size())
            return std::nullopt;
        set[count++] = unit;
    }
    return FindTextScanner(set, 0, set);
}

bool FindTextScanner::at(const char16_t* units, size_t index) const
{
    return inSet(units[index], first_[0], first_[1], first_[2], first_[3])
           & inSet(units[index + distance_], second_[0], second_[1], second_[2], second_[3]);
}

bool FindTextScanner::anyInBlock(const char16_t* units) const
{
    // Copied out so that no store to the text could change them in the
    // compiler's eyes.
    const auto [a, b, c, d] = first_;
    const auto [e, f, g, h] = second_;
    const char16_t* further = units + distance_;
    unsigned any = 0;
    for (size_t k = 0; k < Block; ++k)
        any |= static_cast<unsigned>(inSet(units[k], a, b, c, d) & inSet(further[k], e, f, g, h));
    return any != 0;
}

size_t FindTextScanner::next(std::u16string_view text, size_t from) const
{
    const char16_t* units = text.data();
    size_t i = from;
    while (i + distance_ + Block <= text.size() && !anyInBlock(units + i))
        i += Block;
    for (; i + distance_ < text.size(); ++i)
        if (at(units, i))
            return i;
    return npos;
}
