/*
 * Checks the DataExtension byte helpers: hex text of bytes in upper and lower case, and prefix and
 * suffix tests that demand a non-empty affix no longer than the data.
 */
#include "base/text/DataExtension.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace DataExtension;

TEST(DataExtension, HexDigitsInBothCases)
{
    const std::vector<std::uint8_t> data = {0x0A, 0xFF, 0x00, 0x9C};
    EXPECT_EQ(stringWithHexBytes(data), "0AFF009C");
    EXPECT_EQ(stringWithHexBytes2(data), "0aff009c");
    EXPECT_EQ(stringWithHexBytes({}), "");
    EXPECT_EQ(stringWithHexBytes2({}), "");
}

TEST(DataExtension, AffixesMustBeNonEmptyAndFit)
{
    const std::vector<std::uint8_t> data = {'P', 'K', 3, 4, 'e', 'n', 'd'};
    struct Case {
        std::vector<std::uint8_t> affix;
        bool prefix;
        bool suffix;
    };
    // The whole data counts as both prefix and suffix, and one byte more makes it neither. An
    // empty affix matches nothing, although every buffer trivially starts with it.
    const Case cases[] = {
        {{'P', 'K', 3, 4}, true, false},
        {{'e', 'n', 'd'}, false, true},
        {data, true, true},
        {{'P', 'K', 3, 4, 'e', 'n', 'd', 0}, false, false},
        {{}, false, false},
        {{'K'}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasPrefixBytes(data, c.affix), c.prefix) << stringWithHexBytes(c.affix);
        EXPECT_EQ(hasSuffixBytes(data, c.affix), c.suffix) << stringWithHexBytes(c.affix);
    }
    // Empty data has no prefix, since no non-empty affix fits in it.
    EXPECT_FALSE(hasPrefixBytes({}, data));
}
