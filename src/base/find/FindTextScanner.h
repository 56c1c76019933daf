#pragma once
// The first pass of a plain search: where in a UTF-16 text a hit can
// start. A place is a candidate when a unit of a small set stands there
// and, some units further on, a unit of a second set; the caller then
// checks the whole pattern. Texts are scanned in blocks with no early exit
// inside one, so that the compiler compares a block's units in vector
// registers; a scan visits every unit of the text, and this keeps it far
// from a unit-at-a-time loop.

#include <unicode/umachine.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

class FindTextScanner {
public:
    static constexpr size_t npos = std::u16string_view::npos;

    // Where the (non-empty) pattern's first unit stands with its last unit
    // at its place.
    static FindTextScanner exact(std::u16string_view pattern);
    // Where a unit stands whose simple case folding is `folded`; nothing
    // when `folded` is outside the BMP, a surrogate, not a folded unit, or
    // more units than a set holds fold to it (the caller then tries every
    // place).
    static std::optional<FindTextScanner> folded(UChar32 folded);

    // The first candidate at or after `from`, or npos.
    size_t next(std::u16string_view text, size_t from) const;

    // Simple case folding of every BMP code unit (surrogates fold to
    // themselves), looked up instead of asked for per character.
    static const std::array<char16_t, 0x10000>& bmpFolding();

private:
    // Sets are padded by repeating a member.
    using UnitSet = std::array<char16_t, 4>;

    // The sets have that many distinct members before the padding (1 to 4;
    // the second may have 0, which leaves it out of the block scan, when it
    // is the first again at distance 0).
    FindTextScanner(const UnitSet& first, size_t distance, const UnitSet& second, size_t firstSize,
                    size_t secondSize)
        : first_(first), distance_(distance), second_(second), firstSize_(firstSize), secondSize_(secondSize)
    {
    }
    template <size_t FirstSize, size_t SecondSize>
    size_t nextOf(std::u16string_view text, size_t from) const;

    UnitSet first_;
    size_t distance_;
    UnitSet second_;
    size_t firstSize_;
    size_t secondSize_;
};
