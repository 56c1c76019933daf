/*
 * Checks EncodingItem, which pairs an encoding number with a stored name. The shown name comes
 * from the number's table entry when there is one, and falls back to the stored name when there is
 * not. The automatic item is marked by a flag, not by its number. Both comparisons order names by
 * raw bytes, with no case folding or locale rules.
 */
#include "base/text/EncodingItem.h"

#include <regex>

#include <gtest/gtest.h>

TEST(EncodingItem, ShowsTheEncodingsNameOrElseItsIanaName)
{
    EncodingItem known(0x80000631, "GBK");
    EXPECT_EQ(known.encoding(), 0x80000631u);
    EXPECT_EQ(known.name(), "GBK");
    EXPECT_EQ(known.localizedName(), "Chinese (GBK)");

    // 0x12345 has no table entry, so localizedName falls back to the stored name given here,
    // accents included.
    EncodingItem unknown(0x12345, "x-ünknown");
    EXPECT_EQ(unknown.localizedName(), "x-ünknown");
    EXPECT_FALSE(unknown.isAutomatic());
}

TEST(EncodingItem, AutomaticAsksForDetection)
{
    EncodingItem item = EncodingItem::automatic();
    EXPECT_TRUE(item.isAutomatic());
    EXPECT_EQ(item.name(), "Automatic");
    EXPECT_EQ(item.localizedName(), "Automatic");
    EXPECT_EQ(item.encoding(), 4u);
    // This item has the same number 4 as automatic() and is still not automatic, so the number
    // alone never sets the flag.
    EXPECT_FALSE(EncodingItem(4, "UTF-8").isAutomatic());
}

TEST(EncodingItem, ComparesBytewise)
{
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"GBK", "GBK", 0},
        {"Big5", "GBK", -1},
        {"Zeta", "alpha", -1}, // no case folding
        {"Ärger", "Zeta", 1},  // no locale collation: UTF-8 bytes above ASCII
    };
    for (const auto& c : cases) {
        EncodingItem a(0x12345, c.a), b(0x12345, c.b);
        EXPECT_EQ(a.compare(b), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign, so each case checks the ordering in both
        // directions.
        EXPECT_EQ(b.compare(a), -c.expected);
        EXPECT_EQ(a.localizedCompare(b), c.expected);
    }
    // localizedCompare looks at the shown names only.
    EncodingItem utf8(4, "zzz"), gbk(0x80000631, "aaa");
    // Here the stored names "zzz" and "aaa" play no part; only the table names for 4 and kGBK are
    // compared.
    EXPECT_GT(utf8.localizedCompare(gbk), 0); // "Unicode (UTF-8)" > "Chinese (GBK)"
    EXPECT_GT(utf8.compare(gbk), 0);
}

TEST(EncodingItem, SettersAndDescription)
{
    EncodingItem item(4, "UTF-8");
    item.setEncoding(5);
    item.setName("ISO-8859-1");
    item.setLocalizedName("Westlich");
    EXPECT_EQ(item.encoding(), 5u);
    // description puts the object's address in hex ahead of the name and the localized name, so
    // the pattern accepts any run of hex digits there.
    EXPECT_TRUE(std::regex_match(item.description(), std::regex("<EncodingItem:0x[0-9a-f]+>ISO-8859-1:Westlich")))
        << item.description();
}
