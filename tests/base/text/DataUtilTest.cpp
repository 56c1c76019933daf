/*
 * Checks the DataUtil readers, which pull little-endian numbers, byte runs and zero-terminated
 * texts out of a byte vector at a given offset. Reads that would run past the end give an empty or
 * zero answer instead, including those whose offset plus length wraps 32 bits. Texts are read as
 * UTF-8 unless an encoding number is passed.
 */
#include "base/text/DataUtil.h"

#include "base/text/StringEncoding.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace DataUtil;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(DataUtil, NumbersAreLittleEndianAtTheirOffset)
{
    const std::vector<std::uint8_t> data = {0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0xFF, 0xFF, 0xFF};
    // The bytes 01 02 at offset 1 read as 0x0201, low byte first.
    EXPECT_EQ(readShort(data, 1), 0x0201);
    EXPECT_EQ(readInt(data, 1), 0x04030201);
    EXPECT_EQ(readLong(data, 1), 0x04030201u);
    EXPECT_EQ(readLongLong(data, 1), 0x0807060504030201u);
    // The four 0xFF bytes at offset 9 read as -1 through the signed readInt and as 4294967295
    // through the unsigned readLong.
    EXPECT_EQ(readInt(data, 9), -1);
    EXPECT_EQ(readLong(data, 9), 4294967295u);
    EXPECT_EQ(readShort(data, 11), 0xFFFF);
    EXPECT_EQ(readByte(data, 0, 1), 0xAA);
    EXPECT_EQ(readBytes(data, 2, 3), (std::vector<std::uint8_t>{0x02, 0x03, 0x04}));
    EXPECT_EQ(readChar(data, 2, 3), "\x02\x03\x04");
    // Reading zero bytes at the exact end is still in range and gives an empty vector.
    EXPECT_TRUE(readBytes(data, 13, 0).empty());
    EXPECT_EQ(intToNSData(1), (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(readLong(intToNSData(0xDEADBEEF), 0), 0xDEADBEEFu);
}

TEST(DataUtil, ReadsThatDoNotFitGiveNothing)
{
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
    constexpr std::uint32_t kFar = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::uint32_t offset;
        std::uint32_t length;
    };
    // Past the end by one, far past it, and lengths whose sum with the
    // offset wraps 32 bits.
    for (const Case& c : {Case{6, 2}, Case{7, 1}, Case{kFar, 1}, Case{1, kFar}, Case{kFar, kFar}}) {
        // An offset of 4294967295 plus a length of 1 wraps to 0 in 32 bits, and must still count
        // as out of range.
        EXPECT_TRUE(readBytes(data, c.offset, c.length).empty()) << c.offset << "+" << c.length;
        EXPECT_EQ(readChar(data, c.offset, c.length), "") << c.offset << "+" << c.length;
    }
    EXPECT_EQ(readShort(data, 6), 0);
    // readInt at offset 4 needs bytes 4 to 7, but only bytes 4 to 6 exist; readLongLong needs
    // eight bytes and the data has seven.
    EXPECT_EQ(readInt(data, 4), 0);
    EXPECT_EQ(readLong(data, kFar), 0u);
    EXPECT_EQ(readLongLong(data, 0), 0u);
    EXPECT_EQ(readByte(data, 7, 1), 0);
    // readByte reads one byte only.
    EXPECT_EQ(readByte(data, 0, 2), 0);
    EXPECT_EQ(readByte(data, 0, 0), 0);
    EXPECT_EQ(readShort({}, 0), 0);
}

TEST(DataUtil, TextsNeedTheirZeroInsideTheData)
{
    // Offset 2 is the first zero byte. Offset 3 starts the spaced text, which ends at the zero
    // byte at 11. "tail" runs from 12 to the end with no zero after it.
    const std::vector<std::uint8_t> data = bytesOf(std::string("ab\0  caf\xC3\xA9\n\0tail", 16));
    struct Case {
        std::uint32_t offset;
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {0, "ab", "ab"}, {2, "", ""}, {3, "  caf\xC3\xA9\n", "caf\xC3\xA9"},
        {12, "", ""}, // "tail" has no zero after it
        {16, "", ""}, {100, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readString(data, c.offset), c.text) << c.offset;
        EXPECT_EQ(readTrimmedString(data, c.offset), c.trimmed) << c.offset;
    }
    // Bytes that are not UTF-8 give no text; in their own encoding they do.
    const std::vector<std::uint8_t> latin = bytesOf(std::string("caf\xE9\0", 5));
    // The lone 0xE9 byte is not valid UTF-8, so the default read gives "".
    EXPECT_EQ(readString(latin, 0), "");
    const std::uint64_t isoLatin1 = 5;
    ASSERT_NE(StringEncoding::find(isoLatin1), nullptr);
    EXPECT_EQ(readStringUsingEncoding(latin, 0, isoLatin1), "caf\xC3\xA9");
    EXPECT_EQ(readStringUsingEncoding(latin, 1, isoLatin1), "af\xC3\xA9");
}
