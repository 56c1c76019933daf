/*
 * Tests the color and font helpers. A 0xRRGGBB value splits into red, green and blue components,
 * each divided by 255, with alpha 1. A sized system font has no family name.
 */
#include "syntax/ColorUtils.h"
#include "syntax/FontUtils.h"

#include <gtest/gtest.h>

TEST(ColorUtils, HexSplitsIntoComponentsOfTwoHundredFiftyFive)
{
    const platform::Color color = ColorUtils::colorWithHex(0x3C3CFA);
    // The expected values are divided in float and then widened, so they equal a float division
    // exactly. For example, 0x3C gives 60/255 and 0xFA gives 250/255.
    EXPECT_EQ(color.red, static_cast<double>(60.0f / 255.0f));
    EXPECT_EQ(color.green, static_cast<double>(60.0f / 255.0f));
    EXPECT_EQ(color.blue, static_cast<double>(250.0f / 255.0f));
    EXPECT_EQ(color.alpha, 1.0);
}

TEST(ColorUtils, FullComponentsAreExactlyOne)
{
    EXPECT_EQ(ColorUtils::colorFromRGB(255, 255, 255), (platform::Color{1, 1, 1, 1}));
}

TEST(FontUtils, SystemFontHasNoFamilyOfItsOwn)
{
    const platform::Font font = FontUtils::fontSize(13);
    EXPECT_TRUE(font.family.empty());
    EXPECT_EQ(font.pointSize, 13);
}
