/*
 * Checks Range's printing and clipping at the top of uint64_t, TextStorage's runs after
 * overlapping paints and the merging of equal neighbours, and Color's hex output.
 */
#include "platform/Color.h"
#include "platform/Range.h"
#include "platform/TextStorage.h"

#include <gtest/gtest.h>

#include <limits>

using platform::Color;
using platform::Range;
using platform::TextAttributes;
using platform::TextStorage;

namespace {

const TextAttributes red{platform::Font::systemFont(12), Color{1, 0, 0, 1}};
const TextAttributes blue{platform::Font::systemFont(12), Color{0, 0, 1, 1}};

} // namespace

TEST(Range, WritesAndClipsWithoutWrapping)
{
    EXPECT_EQ(platform::toString(Range{5, 3}), "{5, 3}");
    const uint64_t huge = std::numeric_limits<uint64_t>::max();
    // end() stops at the maximum instead of wrapping: (max - 1) + 10 would wrap to 8.
    EXPECT_EQ((Range{huge - 1, 10}).end(), huge);
    // A start past the length 8 clips to an empty range at 8.
    EXPECT_EQ(platform::clipped(Range{huge - 1, 10}, 8), (Range{8, 0}));
    // {6, 10} on a length of 8 keeps 8 - 6 = 2.
    EXPECT_EQ(platform::clipped(Range{6, 10}, 8), (Range{6, 2}));
}

TEST(TextStorage, LaterPaintWinsAndTextOutsideKeepsItsAttributes)
{
    TextStorage storage(u"0123456789");
    const TextAttributes initial = storage.attributesAt(0);
    storage.setAttributes(red, Range{2, 5});
    storage.setAttributes(blue, Range{4, 1});
    storage.setAttributes(red, Range{8, 100}); // clipped to the text

    const auto runs = storage.runs();
    // Six runs: 0-1 initial, 2-3 red, 4 blue splitting the red, 5-6 red, 7 initial, 8-9 red from
    // the clipped paint.
    ASSERT_EQ(runs.size(), 6u);
    const Range expected[] = {{0, 2}, {2, 2}, {4, 1}, {5, 2}, {7, 1}, {8, 2}};
    const TextAttributes* colours[] = {&initial, &red, &blue, &red, &initial, &red};
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].range, expected[i]) << i;
        EXPECT_EQ(runs[i].attributes, *colours[i]) << i;
    }
    Range effective;
    EXPECT_EQ(storage.attributesAt(3, &effective), red);
    // effective is the run holding index 3, {2, 2}, not the whole first red paint {2, 5}.
    EXPECT_EQ(effective, (Range{2, 2}));
}

TEST(TextStorage, EqualPaintsMergeIntoOneRun)
{
    TextStorage storage(u"abcdef");
    storage.setAttributes(red, Range{0, 3});
    // A separate copy, so runs merge by equal value, not by identity.
    storage.setAttributes(TextAttributes{red}, Range{3, 3});
    const auto runs = storage.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].range, (Range{0, 6}));
}

TEST(Color, HexRoundsEachComponent)
{
    // Each component is scaled to 255 and written in hex: 60 is 3C and 250 is FA.
    EXPECT_EQ(platform::hexString(Color{60 / 255.0, 60 / 255.0, 250 / 255.0, 1}), "#3C3CFA");
    EXPECT_EQ(platform::hexString(Color::black()), "#000000");
}
