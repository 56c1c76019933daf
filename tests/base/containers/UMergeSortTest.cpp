/*
 * Checks UMergeSort against std::sort and pins its edge behaviour: elements that compare equal
 * come out in reverse input order, and runs of at most two elements take the direct case. It also
 * covers the two-array merge combineItems, the in-place merge combineItems4, exchangeValue, which
 * rotates one element forward, and sortedItems6. The merge helpers and sortedItems6 are expected
 * to order text ignoring case, even though the comparator given to the sorter compares UTF-16 code
 * units.
 */
#include "base/containers/UMergeSort.h"

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

// Three-way result: -1, 0 or 1, as the sorter takes it.
int numeric(const int& a, const int& b) { return a < b ? -1 : (b < a ? 1 : 0); }

using Texts = std::vector<std::u16string>;

int text(const std::u16string& a, const std::u16string& b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

TEST(UMergeSort, SortsAndReversesEqualElements)
{
    UMergeSort<std::u16string> letters({u"b", u"a", u"c"}, text);
    // Both bounds are inclusive: 0..2 covers all three items.
    EXPECT_EQ(letters.sortedItems(0, 2), (Texts{u"a", u"b", u"c"}));

    // Ordered by the letter alone: x1 and x2 are equal.
    const auto byLetter = [](const std::u16string& a, const std::u16string& b) { return text(a.substr(0, 1), b.substr(0, 1)); };
    UMergeSort<std::u16string> equal({u"x1", u"x2"}, byLetter);
    // Equal by letter, so the later x2 is placed first.
    EXPECT_EQ(equal.sortedItems(0, 1), (Texts{u"x2", u"x1"}));
    UMergeSort<std::u16string> runs({u"y1", u"x1", u"y2", u"x2", u"x3"}, byLetter);
    // Equal elements end up reversed within each letter: the x items in input order x1, x2, x3
    // come out x3, x2, x1.
    EXPECT_EQ(runs.sortedItems(0, 4), (Texts{u"x3", u"x2", u"x1", u"y2", u"y1"}));
}

TEST(UMergeSort, EmptySingleAndBaseCases)
{
    UMergeSort<int> none({}, numeric);
    // With no items, size_t(0) - 1 wraps to the largest size_t, the inclusive end one before 0,
    // and the result is empty.
    EXPECT_TRUE(none.sortedItems(0, size_t(0) - 1).empty());
    EXPECT_EQ(none.getSortedItems(0, 0), std::nullopt);
    UMergeSort<int> one({5}, numeric);
    EXPECT_EQ(one.sortedItems(0, 0), std::vector<int>{5});
    UMergeSort<int> three({3, 2, 1}, numeric);
    EXPECT_EQ(three.getSortedItems(1, 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(three.getSortedItems(0, 0), std::vector<int>{3});
    EXPECT_EQ(three.getSortedItems(0, 2), std::nullopt);
    // The two-argument form merges two sorted vectors into one sorted result.
    EXPECT_EQ(three.combineItems({1, 4, 9}, {2, 3, 10, 11}), (std::vector<int>{1, 2, 3, 4, 9, 10, 11}));
}

TEST(UMergeSort, AgreesWithStdSortOnRandomInput)
{
    // Fixed seeds make the random input the same on every run. A range of 3 forces many equal
    // values, and 1'000'000 makes them rare.
    std::mt19937 random(1153);
    for (size_t size : {2u, 3u, 8u, 100u, 5000u}) {
        for (int range : {3, 1'000'000}) {
            std::vector<int> items(size);
            for (int& item : items)
                item = static_cast<int>(random() % range);
            std::vector<int> expected = items;
            std::sort(expected.begin(), expected.end());
            // size - 1 is the inclusive last index, and every size in the list is at least 2.
            EXPECT_EQ(UMergeSort<int>(items, numeric).sortedItems(0, size - 1), expected) << size;
        }
    }
}

TEST(UMergeSort, TextMergeComparesCaseFolds)
{
    UMergeSort<std::u16string> sorter({}, text);
    const Texts p{u"apple", u"Cherry", u"-", u"-"};
    const Texts q{u"-", u"-", u"banana", u"DATE"};
    Texts target(4, u"?");
    // The left run is p[start..middle] and the right run q[middle+1..end], merged into
    // target[start..end]. Here apple and Cherry merge with banana and DATE, and the expected order
    // ignores case.
    EXPECT_EQ(sorter.combineItems(p, q, target, 0, 3, 1), (Texts{u"apple", u"banana", u"Cherry", u"DATE"}));

    Texts untouched(4, u"?");
    // With start 2, middle 3 and end 3 the right run is empty, and with end 9 the range passes the
    // array; both leave the target as it was.
    EXPECT_EQ(sorter.combineItems(p, q, untouched, 2, 3, 3), Texts(4, u"?")); // empty right run
    EXPECT_EQ(sorter.combineItems(p, q, untouched, 0, 9, 1), Texts(4, u"?")); // past the end

    // On a tie the right run's element comes first.
    Texts tie(2);
    // "a" and "A" compare equal ignoring case, and the right run's "A" is taken first.
    EXPECT_EQ(sorter.combineItems(Texts{u"a", u""}, Texts{u"", u"A"}, tie, 0, 1, 0), (Texts{u"A", u"a"}));
}

TEST(UMergeSort, InPlaceMergeOfAdjacentRuns)
{
    const struct {
        Texts array;
        size_t start, end, middle;
        Texts merged;
    } cases[] = {
        {{u"apple", u"Cherry", u"banana", u"date"}, 0, 3, 1, {u"apple", u"banana", u"Cherry", u"date"}},
        {{u"c", u"d", u"a", u"b"}, 0, 3, 1, {u"a", u"b", u"c", u"d"}},
        {{u"z", u"b", u"d", u"a", u"c", u"e", u"z"}, 1, 5, 2, {u"z", u"a", u"b", u"c", u"d", u"e", u"z"}},
        {{u"a", u"B"}, 0, 1, 0, {u"a", u"B"}},
        {{u"b", u"a"}, 0, 0, 0, {u"b", u"a"}}, // no right run
        {{u"b", u"a"}, 0, 5, 0, {u"b", u"a"}}, // past the end
    };
    UMergeSort<std::u16string> sorter({}, text);
    for (const auto& c : cases) {
        Texts array = c.array;
        // Merges array[start..middle] with array[middle+1..end] in the array itself. In the third
        // case slots 0 and 6 lie outside 1..5 and keep "z".
        EXPECT_EQ(sorter.combineItems4(array, c.start, c.end, c.middle), c.merged) << c.start << ".." << c.end;
    }
}

TEST(UMergeSort, ExchangeValueMovesAnElementForward)
{
    const struct {
        size_t i, j;
        std::vector<int> result;
    } cases[] = {
        {0, 3, {3, 0, 1, 2, 4}},
        {1, 1, {0, 1, 2, 3, 4}},
        {3, 1, {0, 1, 2, 3, 4}}, // i above j
        {0, 5, {0, 1, 2, 3, 4}}, // j outside
    };
    for (const auto& c : cases) {
        std::vector<int> array{0, 1, 2, 3, 4};
        // Moves the element at j to i and shifts those between one place right. For i 0 and j 3,
        // the 3 goes to the front and gives {3, 0, 1, 2, 4}. With i not below j, or j outside the
        // array, nothing changes.
        UMergeSort<int>::exchangeValue(array, c.i, c.j);
        EXPECT_EQ(array, c.result) << c.i << "," << c.j;
    }
}

TEST(UMergeSort, TextVariantSortsByCaseFolds)
{
    UMergeSort<std::u16string> sorter({u"b", u"A", u"c", u"a", u"B"}, text);
    // Equal pairs come out reversed from input order: A comes before a, and b before B.
    EXPECT_EQ(sorter.sortedItems6(0, 4), (Texts{u"a", u"A", u"B", u"b", u"c"}));
    UMergeSort<std::u16string> part({u"d", u"C", u"b", u"A"}, text);
    // Only slots 1..3 are sorted and slot 0 keeps "d".
    EXPECT_EQ(part.sortedItems6(1, 3), (Texts{u"d", u"A", u"b", u"C"}));
    // getResult is a separate buffer: slot 0, outside the range, stays empty, and slot 1 holds "C"
    // rather than the "A" returned at index 1.
    EXPECT_EQ(part.getResult()[0], std::nullopt);
    EXPECT_EQ(part.getResult()[1], u"C");

    std::mt19937 random(6);
    Texts words(300);
    for (auto& word : words)
        for (size_t letter = random() % 4; letter > 0; --letter)
            word.push_back(static_cast<char16_t>((random() % 2 ? u'a' : u'A') + random() % 3));
    UMergeSort<std::u16string> many(words, text);
    const Texts sorted = many.sortedItems6(0, words.size() - 1);
    // caseInsensitiveCompare answers -1 for less, so comparing with -1 serves as a strict order
    // for std::is_sorted.
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return Utf16Text::caseInsensitiveCompare(a, b) == -1;
    }));
    // A permutation check makes sure that no word was lost or duplicated while sorting.
    EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), words.begin()));
}
