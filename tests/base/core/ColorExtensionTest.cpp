/*
 * Checks conversion between platform colours and component records: RGB round-trips, grey expands
 * to RGB, and a record whose component count does not fit its model, or a null record, gives no
 * colour.
 */
#include "base/core/ColorExtension.h"

#include <gtest/gtest.h>

using namespace ColorExtension;

TEST(ColorExtension, RoundTripsAndGreyExpandsToRgb)
{
    const platform::Color orange{1.0, 0.5, 0.25, 0.75};
    const ComponentColor components = CGColorCommon(orange);
    EXPECT_EQ(components, (ComponentColor{ColorModel::RGB, {1.0, 0.5, 0.25, 0.75}}));
    EXPECT_EQ(colorWithCGColorCommon(&components), orange);

    const ComponentColor grey{ColorModel::Grey, {0.4, 0.5}};
    // Two grey components are level and alpha: 0.4 becomes red, green and blue, and 0.5 stays as
    // alpha.
    EXPECT_EQ(colorWithCGColorCommon(&grey), (platform::Color{0.4, 0.4, 0.4, 0.5}));
}

TEST(ColorExtension, NoColourOrAMisfitRecordGivesNone)
{
    const ComponentColor misfits[] = {
        {ColorModel::Grey, {0.4}},
        {ColorModel::Grey, {0.4, 0.5, 0.6, 1}},
        {ColorModel::RGB, {0.1, 0.2, 0.3}},
        {ColorModel::RGB, {}},
    };
    for (const ComponentColor& c : misfits)
        EXPECT_EQ(colorWithCGColorCommon(&c), std::nullopt) << c.components.size();
    EXPECT_EQ(colorWithCGColorCommon(nullptr), std::nullopt);
}
