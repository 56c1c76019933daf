// The pieces the tar engine reads headers with: numeric fields, checksums
// and pax records.

#include "Archive/tar/TarHeader.h"
#include "Archive/tar/TarPaxHeader.h"
#include "Archive/tar/TarReader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/PaxRecord.h"

using testsupport::paxRecord;

namespace {

std::optional<int64_t> number(const std::string& field)
{
    // Wraps the static reader, whose result is empty when the field's value does not fit.
    return TarHeader::charToLongLong(reinterpret_cast<const uint8_t*>(field.data()), field.size());
}

} // namespace

TEST(UTarHeader, NumericFields)
{
    // For example, octal 1750 is 1000. In the base-256 rows, the value is read big-endian after
    // the 0x80 flag, so 0x02 two bytes from the end gives 2 << 16. Twelve 0xff bytes are -1 in
    // two's complement.
    const std::pair<std::string, std::optional<int64_t>> cases[] = {
        {std::string("0000644\0", 8), 0644},
        {"   755 ", 0755},                                                 // blanks around the digits
        {std::string("00000001750\0", 12), 1000},
        {std::string("\0\0\0\0\0\0\0\0", 8), 0},                           // empty field
        {"12345678", 01234567},                                            // stops at the first non-octal digit
        {std::string("\x80\0\0\0\0\0\0\0\0\x02\0\0", 12), int64_t(2) << 16}, // base-256
        {std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12), -1},
        {std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe", 12), -2},
        {std::string("\x80\x01\0\0\0\0\0\0\0\0\0\0", 12), std::nullopt},  // 2^80 does not fit
        {"77777777777777777777777", std::nullopt},                         // octal overflow
    };
    for (const auto& [field, expected] : cases)
        EXPECT_EQ(number(field), expected) << field;

    // The same bytes that read as -1 above are refused by the unsigned reader, so a negative size
    // or similar field cannot pass as a huge positive number.
    const std::string negative(12, '\xff');
    EXPECT_EQ(TarHeader::charToUnsignedLongLong(reinterpret_cast<const uint8_t*>(negative.data()), 12),
              std::nullopt);
}

TEST(UTarHeader, ChecksumAcceptsUnsignedAndSignedSums)
{
    uint8_t block[TarHeader::BlockSize] {};
    std::memcpy(block, "caf\xc3\xa9.txt", 9); // bytes above 0x7f sum differently when signed
    // The typeflag byte, marking a regular file.
    block[156] = '0';
    auto withChecksum = [&](int64_t sum) {
        char text[32];
        // Six octal digits, then snprintf's NUL, then a space at byte 155: the usual layout of the
        // 8-byte checksum field at offset 148.
        std::snprintf(text, sizeof text, "%06llo", static_cast<long long>(sum));
        std::memcpy(block + 148, text, 7);
        block[155] = ' ';
        return TarHeader(block);
    };
    int64_t unsignedSum = 0;
    int64_t signedSum = 0;
    for (size_t i = 0; i < sizeof block; ++i) {
        // The checksum field counts as eight spaces in its own sum, as the tar format requires.
        const uint8_t b = (i >= 148 && i < 156) ? ' ' : block[i];
        unsignedSum += b;
        // Each byte of 0x80 or more adds b - 256 when signed. The two UTF-8 bytes in the name
        // therefore make the signed sum 512 smaller, and both sums must be accepted.
        signedSum += static_cast<int8_t>(b);
    }
    EXPECT_TRUE(withChecksum(unsignedSum).hasValidChecksum());
    EXPECT_TRUE(withChecksum(signedSum).hasValidChecksum());
    // A sum one off from either valid value must be refused.
    EXPECT_FALSE(withChecksum(unsignedSum + 1).hasValidChecksum());
}

TEST(UTarHeader, PrefixOnlyFromPosixHeaders)
{
    uint8_t block[TarHeader::BlockSize] {};
    std::memcpy(block, "name", 4);
    std::memcpy(block + 345, "dir", 3);
    // The POSIX magic and version at offset 257 are the only case in which the 155 bytes at 345
    // are read as a path prefix.
    std::memcpy(block + 257, "ustar\0" "00", 8);
    EXPECT_EQ(TarHeader(block).prefix(), "dir");
    std::memcpy(block + 257, "ustar  \0", 8); // GNU keeps other fields there
    EXPECT_EQ(TarHeader(block).prefix(), "");
}

TEST(UTarPaxHeader, ReadsTheRecordsThatMatter)
{
    const std::string data = paxRecord("path", "dir/\xe6\x96\x87.txt") + paxRecord("linkpath", "target") +
                             paxRecord("size", "12345678901") + paxRecord("mtime", "1500000000.25") +
                             paxRecord("uname", "someone") + paxRecord("SCHILY.xattr.user.x", "a=b");
    const auto header = TarPaxHeader::parse(data);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->path, "dir/\xe6\x96\x87.txt");
    EXPECT_EQ(header->linkpath, "target");
    EXPECT_EQ(header->size, 12345678901u);
    // The fractional part is kept to the millisecond.
    EXPECT_EQ(header->mtime, DateTime(std::chrono::seconds(1500000000) + std::chrono::milliseconds(250)));
    EXPECT_FALSE(header->binaryNames);

    const auto binary = TarPaxHeader::parse(paxRecord("hdrcharset", "BINARY") + paxRecord("mtime", "-1.5"));
    ASSERT_TRUE(binary);
    // hdrcharset BINARY marks the names as raw bytes rather than UTF-8.
    EXPECT_TRUE(binary->binaryNames);
    // The fraction takes the sign of the whole value: -1.5 is -1500 ms, not -1 + 0.5.
    EXPECT_EQ(binary->mtime, DateTime(std::chrono::milliseconds(-1500)));
}

TEST(UTarPaxHeader, MalformedRecordsAreRefused)
{
    const std::string cases[] = {
        "30 path=too-short-for-its-length\n",
        "5 path=x\n",         // length shorter than the record
        "10 pathxy\n",        // no "="
        "abc path=x\n",       // no length
        "11 size=1x\n",       // size that is not a number
        paxRecord("path", "x").substr(0, 8), // cut short
    };
    for (const std::string& data : cases)
        EXPECT_FALSE(TarPaxHeader::parse(data)) << data;
    // A time that does not read, or outside years 1 to 9999, leaves the
    // header's: the record is passed over.
    const std::string times[] = {"1.2.3", "253402300800", "-62135596801", "99999999999999999999.5"};
    for (const std::string& time : times) {
        const auto header = TarPaxHeader::parse(paxRecord("mtime", time));
        ASSERT_TRUE(header) << time;
        EXPECT_FALSE(header->mtime) << time;
    }
    // Trailing NUL bytes after the last record are padding, not a malformed record.
    EXPECT_TRUE(TarPaxHeader::parse(paxRecord("path", "x") + std::string(20, '\0'))); // NUL padding
}

TEST(UTarReader, HeaderTimesOutsideTheYears1To9999AreNoDates)
{
    // A file member whose mtime field is base-256.
    auto memberWithTime = [](int64_t seconds) {
        // The mode goes at 100, the size at 124, and the 12-byte mtime at 136 in base-256: a 0x80
        // flag byte, with the value big-endian in the last eight bytes.
        std::string block(TarHeader::BlockSize, '\0');
        block.replace(0, 5, "a.txt");
        block.replace(100, 8, std::string("0000644\0", 8));
        block.replace(124, 12, std::string("00000000000\0", 12));
        block[136] = '\x80';
        for (int i = 0; i < 8; ++i)
            block[147 - i] = static_cast<char>((static_cast<uint64_t>(seconds) >> (8 * i)) & 0xFF);
        if (seconds < 0)
            block.replace(136, 4, "\xff\xff\xff\xff");
        block[156] = '0';
        // The checksum is summed with its own field as spaces, then written as six octal digits
        // and a NUL, leaving the space at byte 155.
        block.replace(148, 8, std::string(8, ' '));
        unsigned sum = 0;
        for (unsigned char c : block)
            sum += c;
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "%06o", sum);
        block.replace(148, 7, std::string(checksum, 7));
        // Two zero blocks end the archive after the member, which has no data.
        return block + std::string(2 * TarHeader::BlockSize, '\0');
    };
    const std::pair<int64_t, bool> cases[] = {
        {9000000000, true},       // in the year 2255
        {10413792000, true},      // 2300-01-01
        {-9000000000, true},
        {253402300799, true},     // the last second of 9999
        {253402300800, false},
        {-62135596800, true},     // the first second of the year 1
        {-62135596801, false},
        {120946279055360, false}, // a fuzzer's: seconds times 10^9 overflowed
        {-120946279055360, false},
    };
    for (const auto& [seconds, dated] : cases) {
        // A fresh folder per case, so each reader opens only that case's archive.
        testsupport::TempDir dir;
        const std::string path = dir.write("t.tar", memberWithTime(seconds));
        TarReader reader;
        ASSERT_TRUE(reader.open(path));
        TarMember member;
        ASSERT_EQ(reader.next(member), TarReader::Status::Member) << seconds;
        // Out-of-range times must leave mtime empty rather than fail the member, which is still
        // returned as Member.
        EXPECT_EQ(member.mtime.has_value(), dated) << seconds;
        if (dated) {
            EXPECT_EQ(member.mtime, DateTime::fromUnix(seconds));
        }
    }
}
