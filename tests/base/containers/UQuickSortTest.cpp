/*
 * Checks UQuickSort's two sorts against each other and against std::sort: sortedItems orders an
 * inclusive range of slots that tableItems then reads out, while sortedItems2 returns the sorted
 * items directly. The cases cover empty and tiny inputs, partial and out-of-range bounds, and the
 * three-slot median helper. Long ascending, descending and all-equal inputs run on a small stack.
 * Random data is tried with and without many duplicates, and a comparison that answers at random
 * must still end with the same elements.
 */
#include "base/containers/UQuickSort.h"

#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "base/SmallStack.h"

namespace {

// Three-way comparison in the form the sorter takes: negative, zero or positive as a sorts before,
// with or after b.
int numeric(const int& a, const int& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Runs both sorts on one sorter, expects them to agree and returns the in-place result. For an
// empty input the upper bound size() - 1 wraps to the largest value of its type, and the caller
// expects an empty result.
std::vector<int> bothSorts(const std::vector<int>& items)
{
    UQuickSort<int> sorter(items, numeric);
    sorter.sortedItems(0, items.size() - 1);
    const std::vector<int> byTable = sorter.tableItems();
    const std::vector<int> inPlace = sorter.sortedItems2(0, items.size() - 1);
    EXPECT_EQ(byTable, inPlace);
    return inPlace;
}

} // namespace

TEST(UQuickSort, SortsSmallArraysIncludingEmptyAndSingle)
{
    const struct {
        std::vector<int> items, sorted;
    } cases[] = {
        {{}, {}},
        {{4}, {4}},
        {{2, 1}, {1, 2}},
        {{3, 1, 2}, {1, 2, 3}},
        {{9, 4, 7, 1, 8}, {1, 4, 7, 8, 9}}, // the maximum first
        {{5, 5, 1, 5}, {1, 5, 5, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bothSorts(c.items), c.sorted) << c.items.size();
}

TEST(UQuickSort, SortsOnlyTheRangeAsked)
{
    UQuickSort<int> sorter({9, 8, 7, 6, 5, 4}, numeric);
    // Bounds are inclusive: slots 1 to 4 (8, 7, 6, 5) become 5, 6, 7, 8, while 9 and 4 stay where
    // they were.
    EXPECT_EQ(sorter.sortedItems2(1, 4), (std::vector<int>{9, 5, 6, 7, 8, 4}));
    EXPECT_EQ(sorter.sortedItems2(4, 9), (std::vector<int>{9, 5, 6, 7, 8, 4})); // outside: nothing
    sorter.sortedItems(2, 5);
    // The table sort starts from the constructor's order, not from sortedItems2's result: slots 2
    // to 5 (7, 6, 5, 4) become 4, 5, 6, 7.
    EXPECT_EQ(sorter.tableItems(), (std::vector<int>{9, 8, 4, 5, 6, 7}));
}

TEST(UQuickSort, Media3OrdersThreeSlotsAndAnswersTheMiddle)
{
    UQuickSort<int> sorter({30, 10, 20, 0, 25}, numeric);
    EXPECT_EQ(sorter.items()[sorter.media3(0, 4)], 25); // slots 0, 2, 4: 30, 20, 25
    // Only the three slots move, left in order as 20, 25, 30; slots 1 and 3 are untouched.
    EXPECT_EQ(sorter.tableItems(), (std::vector<int>{20, 10, 25, 0, 30}));
}

TEST(UQuickSort, SortedInputDoesNotDeepenTheStack)
{
    std::vector<int> ascending(20'000);
    std::iota(ascending.begin(), ascending.end(), 0);
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> same(20'000, 7);
    for (const auto* input : {&ascending, &descending, &same}) {
        std::vector<int> inPlace, byTable;
        // A 64 KiB stack leaves no room for recursion that grows with the 20,000 items, so each of
        // the three inputs must keep the depth small.
        ASSERT_TRUE(testsupport::runOnStack(64 * 1024, [&] {
            UQuickSort<int> sorter(*input, numeric);
            inPlace = sorter.sortedItems2(0, input->size() - 1);
            sorter.sortedItems(0, input->size() - 1);
            byTable = sorter.tableItems();
        }));
        std::vector<int> expected = *input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(inPlace, expected);
        EXPECT_EQ(byTable, expected);
    }
}

TEST(UQuickSort, AgreesWithStdSortOnRandomInput)
{
    std::mt19937 random(153);
    for (size_t size : {2u, 3u, 7u, 100u, 5000u}) {
        // A range of 3 makes nearly every item a duplicate; a range of a million makes few.
        for (int range : {3, 1'000'000}) {
            std::vector<int> items(size);
            for (int& item : items)
                item = static_cast<int>(random() % range);
            std::vector<int> expected = items;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(bothSorts(items), expected) << size << " below " << range;
        }
    }
}

// A comparison that contradicts itself gets no order, but the sort ends and
// loses nothing.
TEST(UQuickSort, AContradictoryComparisonStillEndsWithTheSameElements)
{
    std::mt19937 random(7);
    std::vector<int> items(500);
    std::iota(items.begin(), items.end(), 0);
    UQuickSort<int> sorter(items, [&](const int&, const int&) { return static_cast<int>(random() % 3) - 1; });
    std::vector<int> inPlace = sorter.sortedItems2(0, items.size() - 1);
    sorter.sortedItems(0, items.size() - 1);
    std::vector<int> byTable = sorter.tableItems();
    // Sorting both results lets the check ask only that each is a permutation of 0 to 499.
    std::sort(inPlace.begin(), inPlace.end());
    std::sort(byTable.begin(), byTable.end());
    EXPECT_EQ(inPlace, items);
    EXPECT_EQ(byTable, items);
}
