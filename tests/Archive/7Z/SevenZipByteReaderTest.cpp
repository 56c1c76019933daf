/*
 * Checks the byte reader of the 7z code on fixed byte strings. It covers numbers whose first byte
 * says how many bytes follow, reads that run past the end and leave the reader failed, and bit
 * vectors read high bit first with an all-defined shortcut.
 */
#include "Archive/7Z/SevenZipByteReader.h"

#include <gtest/gtest.h>

namespace {

TEST(SevenZipByteReader, NumbersOfEveryLength)
{
    // The leading one bits of the first byte count the extra bytes, which follow low byte first,
    // and the first byte's remaining bits go on top: 0xC1 asks for two, so 0x1234 gets 0x01 above
    // it, giving 0x011234.
    const std::vector<std::pair<std::vector<uint8_t>, uint64_t>> cases = {
        {{0x00}, 0},
        {{0x7F}, 0x7F},
        {{0x80, 0x80}, 0x80},
        {{0xBF, 0xFF}, 0x3FFF},
        {{0xC1, 0x34, 0x12}, 0x011234},
        {{0xE0, 0x01, 0x02, 0x03}, 0x030201},
        {{0xFE, 1, 2, 3, 4, 5, 6, 7}, 0x07060504030201},
        {{0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201},
    };
    for (const auto& [bytes, value] : cases) {
        SevenZipByteReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(reader.readNumber(), value);
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(SevenZipByteReader, AReadPastTheEndFailsAndTheReaderStaysFailed)
{
    const std::vector<uint8_t> bytes = {0xC0, 0x01, 0x05};
    // The reader sees only two bytes, but 0xC0 asks for two after itself and only one is there, so
    // the read fails.
    SevenZipByteReader reader(bytes.data(), 2);
    EXPECT_EQ(reader.readNumber(), std::nullopt);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.readByte(), std::nullopt);

    SevenZipByteReader bounded(bytes.data() + 2, 1);
    EXPECT_EQ(bounded.readNumber(4), std::nullopt);
}

TEST(SevenZipByteReader, BitsStartAtTheHighBitAndAllDefinedCostsNoBits)
{
    const std::vector<uint8_t> bytes = {0xA0, 0x80, 0x01};
    SevenZipByteReader reader(bytes.data(), bytes.size());
    // 0xA0 gives 1,0,1,0,0,0,0,0 and the ninth bit is the top bit of 0x80; the rest of that byte
    // is dropped, and 0x01 then makes readOptionalBits return three true bits without reading any
    // bit bytes.
    EXPECT_EQ(reader.readBits(9), (std::vector<bool>{true, false, true, false, false, false, false, false, true}));
    EXPECT_EQ(reader.readOptionalBits(3), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(reader.readBits(1), std::nullopt);
}

} // namespace
