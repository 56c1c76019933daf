// The plain search scans texts a block of units at a time; these texts are
// long enough to put hits across block edges and at the very end, and
// their alphabet holds the case variants that fold together (the Kelvin
// sign with "k", "ü" with "Ü") and surrogate pairs. A slow search that
// tries every place is the reference.

#include "base/find/FindTextInString.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <random>

#include <gtest/gtest.h>

namespace {

const std::u16string Alphabet[] = {u"a", u"A", u"k", u"K", u"\u212A", u"\u00FC", u"\u00DC", u"x",
                                   u"\n", u"\U0001F600", u"\U00010400", u"\U00010428"};

std::u16string randomText(std::mt19937& random, size_t pieces)
{
    std::uniform_int_distribution<size_t> pick(0, std::size(Alphabet) - 1);
    std::u16string text;
    for (size_t i = 0; i < pieces; ++i)
        text += Alphabet[pick(random)];
    return text;
}

std::vector<UChar32> codePoints(std::u16string_view text, bool fold)
{
    std::vector<UChar32> points;
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        points.push_back(fold ? u_foldCase(c, U_FOLD_CASE_DEFAULT) : c);
    }
    return points;
}

// Every place in turn, code point by code point; hits never overlap.
std::vector<FindRange> slowSearch(std::u16string_view text, std::u16string_view pattern, bool ignoreCase)
{
    const std::vector<UChar32> wanted = codePoints(pattern, ignoreCase);
    std::vector<FindRange> hits;
    for (size_t at = 0; at < text.size();) {
        const bool startsPoint = at == 0 || !U16_IS_TRAIL(text[at]) || !U16_IS_LEAD(text[at - 1]);
        size_t end = at;
        size_t matched = 0;
        while (startsPoint && matched < wanted.size() && end < text.size()) {
            UChar32 c;
            U16_NEXT(text.data(), end, text.size(), c);
            if ((ignoreCase ? u_foldCase(c, U_FOLD_CASE_DEFAULT) : c) != wanted[matched])
                break;
            ++matched;
        }
        if (startsPoint && matched == wanted.size()) {
            hits.push_back({at, end - at});
            at = end;
        } else {
            ++at;
        }
    }
    return hits;
}

} // namespace

TEST(FindTextInString, BlockScanFindsWhatTryingEveryPlaceFinds)
{
    std::mt19937 random(150);
    std::uniform_int_distribution<size_t> textPieces(0, 300);
    std::uniform_int_distribution<size_t> patternPieces(1, 3);
    for (int round = 0; round < 2000; ++round) {
        const std::u16string text = randomText(random, textPieces(random));
        const std::u16string pattern = randomText(random, patternPieces(random));
        if (pattern.find(u'\n') != std::u16string::npos)
            continue;
        for (const bool ignoreCase : {false, true}) {
            FindTextOptions options;
            options.findString = pattern;
            options.isCaseSensitive = ignoreCase; // the flag means ignore case
            const auto items = FindTextInString::findTextItems(text, options);
            const std::vector<FindRange> expected = slowSearch(text, pattern, ignoreCase);
            ASSERT_EQ(items.has_value(), !text.empty());
            if (!items)
                continue;
            ASSERT_EQ(items->size(), expected.size()) << "round " << round << " ignoring case " << ignoreCase;
            for (size_t i = 0; i < expected.size(); ++i) {
                const FindTextItem& item = (*items)[i];
                ASSERT_EQ(item.range(), expected[i]) << "round " << round << " hit " << i;
                const size_t start = FindTextInString::findPrevousNewLineOrFirst(text, item.range());
                const size_t end = FindTextInString::findNextNewLineOrEnd(text, item.range());
                ASSERT_EQ(item.showedRange(), (FindRange{start, end - start})) << "round " << round;
                ASSERT_EQ(item.showedText(), text.substr(start, end - start)) << "round " << round;
            }
        }
    }
}
