/*
 * Checks the small value types of the find feature: where a hit's range falls and how it is styled
 * inside the line shown around it, how an item describes itself, what a fresh set of find options
 * holds, and that a range object returns the range it was made with.
 */
#include "base/find/FindRangeObject.h"
#include "base/find/FindTextItem.h"
#include "base/find/FindTextOptions.h"

#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

TEST(FindTextItem, PlacesTheHitInsideItsLine)
{
    // The hit starts at 7 and its line at 5, so inside the shown line it sits at 7 - 5 = 2,
    // keeping its length of 3.
    const FindTextItem item = FindTextItem::instanceWithRange({7, 3}, {5, 8}, u"a hit.\r\n");
    EXPECT_EQ(item.rangeInShowRange(), (FindRange{2, 3}));
    EXPECT_EQ(item.replacedText(), u"");
    EXPECT_FALSE(item.tag().has_value());

    const AttributedText styled = item.attributedString();
    EXPECT_EQ(styled.text, u"a hit.\r\n");
    ASSERT_EQ(styled.runs.size(), 1u);
    // A single styled run that covers exactly that in-line range {2, 3}.
    const AttributedRun expected{{2, 3}, {255, 0, 0, 255}, {170, 170, 170, 255}, 1};
    EXPECT_EQ(styled.runs.front(), expected);
}

TEST(FindTextItem, DescriptionNamesClassAddressAndRange)
{
    const FindTextItem item = FindTextItem::instanceWithRange({1, 3}, {0, 5}, u"xABCx", u"y");
    const std::string text = item.description();
    // The address in the description must be the item's own, as printed with %p.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(<FindTextItem:0x[0-9a-f]+>Range:\{1, 3\})"))) << text;
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&item));
    EXPECT_NE(text.find(address), std::string::npos);
}

TEST(FindTextOptions, StartEmptyButForTheFindText)
{
    const auto options = FindTextOptions::instanceWithString(u"needle");
    EXPECT_EQ(options->findString, u"needle");
    EXPECT_FALSE(options->isCaseSensitive || options->isRegex || options->isMatchWord || options->isLoop
                 || options->isAutoEncoding);
    EXPECT_EQ(options->findInType, 0);
    EXPECT_TRUE(options->replaceString.empty() && options->encodingName.empty());
    EXPECT_TRUE(options->sourceObjects.empty() && options->sourceObjectsId.empty() && options->sourceURLs.empty());
}

TEST(FindRangeObject, HoldsItsRange)
{
    const auto object = FindRangeObject::instanseWithRange({4, 2});
    EXPECT_EQ(object->range(), (FindRange{4, 2}));
    EXPECT_EQ(describe(object->range()), "{4, 2}");
}
