#include "base/text/Base64.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(Base64, EncodesEachTailLengthWithItsPadding)
{
    struct Case {
        const char* plain;
        const char* text;
    };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64::encode(bytesOf(c.plain)), c.text) << c.plain;
        EXPECT_EQ(textOf(Base64::decode(c.text)), c.plain) << c.text;
    }
}

TEST(Base64, BreaksLinesAfterEveryFullLineTheLastToo)
{
    std::vector<std::uint8_t> bytes(114);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::string text = Base64::encode(bytes, 76);
    ASSERT_EQ(text.size(), 154u);
    EXPECT_EQ(text[76], '\n');
    EXPECT_EQ(text[153], '\n');
    EXPECT_EQ(text.find('\n', 77), 153u);
    EXPECT_EQ(text.substr(0, 76) + text.substr(77, 76), Base64::encode(bytes));
    // The line breaks are skipped when reading it back.
    EXPECT_EQ(Base64::decode(text), bytes);
    // A short last line has no break; a length that is not a multiple of 4
    // is passed at the next whole group.
    EXPECT_EQ(Base64::encode(bytesOf("foobarx"), 8), "Zm9vYmFy\neA==");
    EXPECT_EQ(Base64::encode(bytesOf("foobarx"), 6), "Zm9vYmFy\neA==");
}

TEST(Base64, DecodingSkipsStrangersStopsAtPaddingAndDropsAnUnpaddedTail)
{
    struct Case {
        const char* text;
        const char* plain;
    };
    const Case cases[] = {
        {"Zm9v", "foo"},
        {"Zg==", "f"},
        {"Zg", ""},            // unpadded 2-character tail
        {"Zm8", ""},           // unpadded 3-character tail
        {"Zm9vYmE", "foo"},
        {"Zm8=", "fo"},
        {"Z", ""},
        {"Z===", "d"},         // one padded character: its 6 bits on top
        {"Zm 9v\r\n-Yg==", "foob"},
        {"Zg==Zm9v", "f"},     // nothing after the first "="
        {"=Zm9v", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(Base64::decode(c.text)), c.plain) << c.text;
    // Anything past ASCII makes the whole text unreadable.
    EXPECT_TRUE(Base64::decode("Zm9v\xC3\xA9").empty());
}
