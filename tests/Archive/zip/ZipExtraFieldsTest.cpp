// Extra areas built byte by byte: which modification time counts, padding
// that is no record, and Unicode Path names.

#include "Archive/zip/ZipExtraFields.h"

#include <string>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

using namespace zipcontainer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `size` bytes of value, least significant first: put(out, 0x5455, 2) appends 0x55
// then 0x54.
void put(Bytes& out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// One extra-field record is a 2-byte id, a 2-byte data length cut to 16 bits, then the data.
Bytes field(std::uint16_t id, const Bytes& data)
{
    Bytes out;
    put(out, id, 2);
    put(out, data.size(), 2);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// An extended timestamp record (id 0x5455). Flag byte 1 says only the modification time follows,
// as a 32-bit count of Unix seconds.
Bytes extendedTimestamp(std::int32_t modified)
{
    Bytes data { 1 };
    put(data, static_cast<std::uint32_t>(modified), 4);
    return field(0x5455, data);
}

// Reserved word, then tag 1 with the three times in 100 ns since 1601.
Bytes ntfs(std::uint64_t modified)
{
    // The modification time comes first, and the two times after it are one and two units later,
    // so a reader taking the wrong slot gets a different value.
    Bytes data;
    put(data, 0, 4);
    put(data, 1, 2);
    put(data, 24, 2);
    put(data, modified, 8);
    put(data, modified + 1, 8);
    put(data, modified + 2, 8);
    return field(0x000A, data);
}

// The older Unix record (id 0x5855) holds the access time before the modification time, so passing
// a different access time catches a reader that takes the first word.
Bytes infoZipUnix(std::uint32_t accessed, std::uint32_t modified)
{
    Bytes data;
    put(data, accessed, 4);
    put(data, modified, 4);
    return field(0x5855, data);
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 2017-10-31 21:11:57.2448179 in NTFS units, and the same moment in Unix seconds.
constexpr std::uint64_t NtfsMoment = 131539831172448179;
// NtfsMoment modulo 10000000 is 2448179 units of 100 ns, the 244817900 nanoseconds the NTFS rows
// expect.
constexpr std::int64_t UnixMoment = 1509509517;

struct TimeCase {
    const char* label;
    Bytes extra;
    std::optional<ZipExtraTime> expected;
};

// An extended timestamp beats NTFS, which beats the older Unix record, whatever their order. A
// zero NTFS time or a record too short for its time counts as absent. Zero-type records and
// trailing bytes too few for a header are skipped. A record whose length runs past the end ends
// the walk but keeps what came before.
TEST(ZipExtraFields, ModificationTimeByFieldRankAndPastPadding)
{
    const Bytes zeroRecord = field(0, {});
    const Bytes padding { 0, 0, 0 };
    // In the row before 1970, 15000000 units (1.5 s) before the NTFS value of 1970's start gives
    // -2 seconds plus 500000000 ns: seconds round down and nanoseconds stay non-negative.
    const std::vector<TimeCase> cases {
        { "no field", {}, std::nullopt },
        { "extended timestamp", extendedTimestamp(UnixMoment), ZipExtraTime { UnixMoment, 0 } },
        { "ntfs keeps tenths of microseconds", ntfs(NtfsMoment), ZipExtraTime { UnixMoment, 244817900 } },
        { "old unix field", infoZipUnix(1, UnixMoment), ZipExtraTime { UnixMoment, 0 } },
        { "extended timestamp before ntfs", ntfs(NtfsMoment) + extendedTimestamp(1000), ZipExtraTime { 1000, 0 } },
        { "ntfs before old unix", infoZipUnix(1, 2000) + ntfs(NtfsMoment), ZipExtraTime { UnixMoment, 244817900 } },
        { "a zero ntfs time is none", ntfs(0) + infoZipUnix(1, 2000), ZipExtraTime { 2000, 0 } },
        { "before 1970", ntfs(116444736000000000 - 15000000), ZipExtraTime { -2, 500000000 } },
        { "cut-short fields say nothing", field(0x000A, { 0, 0, 0, 0, 1, 0, 24, 0, 1 }) + field(0x5855, { 1, 2 }),
          std::nullopt },
        { "zero-type records and trailing padding",
          zeroRecord + extendedTimestamp(UnixMoment) + field(0, { 0, 0, 0, 0 }) + padding,
          ZipExtraTime { UnixMoment, 0 } },
        { "a record running past the end stops the walk", ntfs(NtfsMoment) + Bytes { 0x55, 0x54, 40, 0, 1 },
          ZipExtraTime { UnixMoment, 244817900 } },
    };
    for (const TimeCase& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(extraModificationTime(test.extra.data(), test.extra.size()), test.expected);
        ZipFileInfo info;
        // readCentralExtraFields must reach the same time and store it in the info, with zero
        // nanoseconds when there is none.
        ASSERT_EQ(readCentralExtraFields(test.extra.data(), test.extra.size(), info), ZipResult::Ok);
        EXPECT_EQ(info.modificationTime, test.expected ? std::optional(test.expected->seconds) : std::nullopt);
        EXPECT_EQ(info.modificationNanoseconds, test.expected ? test.expected->nanoseconds : 0);
    }
}

// A Unicode Path record (id 0x7075) holds a version byte, the CRC-32 of storedName, then the name
// in UTF-8. storedName need not be the name the entry carries.
Bytes unicodePath(const std::string& storedName, const std::string& utf8Name, std::uint8_t version = 1)
{
    Bytes data { version };
    put(data, crc32(0L, reinterpret_cast<const Bytef*>(storedName.data()), static_cast<uInt>(storedName.size())), 4);
    data.insert(data.end(), utf8Name.begin(), utf8Name.end());
    return field(0x7075, data);
}

struct NameCase {
    const char* label;
    Bytes extra;
    std::string expected;
    bool isUtf8;
};

// The UTF-8 name replaces the stored one and marks the entry UTF-8 only when the record is version
// 1, its CRC matches the stored name, and the name is non-empty valid UTF-8. Of two such records
// the first wins.
TEST(ZipExtraFields, UnicodePathNameOnlyWhenItsCrcIsTheStoredNames)
{
    const std::string stored = "File 2 - \x94.txt"; // ö in code page 437
    const Bytes good = unicodePath(stored, "File 2 - ö.txt");
    // Three data bytes are too few for a version and a CRC.
    const Bytes cutShort = field(0x7075, Bytes { 1, 0, 0 });
    const std::vector<NameCase> cases {
        { "matching crc", good, "File 2 - ö.txt", true },
        { "after other fields", extendedTimestamp(1) + good, "File 2 - ö.txt", true },
        { "name changed since", unicodePath("File 2.txt", "File 2 - ö.txt"), stored, false },
        { "unknown version", unicodePath(stored, "File 2 - ö.txt", 2), stored, false },
        { "empty name", unicodePath(stored, ""), stored, false },
        { "not UTF-8", unicodePath(stored, "File 2 - \xF6.txt"), stored, false },
        { "cut short", cutShort, stored, false },
        // A field that does not hold the name leaves the next one its turn.
        { "after one of an empty name", unicodePath(stored, "") + good, "File 2 - ö.txt", true },
        { "after one cut short", cutShort + good, "File 2 - ö.txt", true },
        { "after one of another name", unicodePath("File 2.txt", "File 2 - x.txt") + good, "File 2 - ö.txt", true },
        { "after one of an unknown version", unicodePath(stored, "File 2 - x.txt", 2) + good, "File 2 - ö.txt", true },
        { "after one not UTF-8", unicodePath(stored, "File 2 - \xF6.txt") + good, "File 2 - ö.txt", true },
        { "the first of two good ones", good + unicodePath(stored, "File 2 - x.txt"), "File 2 - ö.txt", true },
    };
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.label);
        ZipFileInfo info;
        // The stored name is set first because each record's CRC is checked against it.
        info.name.assign(stored.begin(), stored.end());
        ASSERT_EQ(readCentralExtraFields(test.extra.data(), test.extra.size(), info), ZipResult::Ok);
        EXPECT_EQ(std::string(info.name.begin(), info.name.end()), test.expected);
        EXPECT_EQ(info.isUtf8(), test.isUtf8);
    }
}

// An uncompressed size of 0xFFFFFFFF says the real size is in the zip64 record (id 0x0001). Here
// that record sits between a zero-type record and two zero bytes and must still be read.
TEST(ZipExtraFields, Zip64ValuesStillNeededPastPadding)
{
    Bytes zip64;
    put(zip64, 5000000000, 8);
    ZipFileInfo info;
    info.uncompressedSize = 0xFFFFFFFF;
    const Bytes padded = field(0, {}) + field(0x0001, zip64) + Bytes { 0, 0 };
    ASSERT_EQ(readCentralExtraFields(padded.data(), padded.size(), info), ZipResult::Ok);
    EXPECT_EQ(info.uncompressedSize, 5000000000u);

    // Padding is no zip64 record: the size the record points to is missing.
    info.uncompressedSize = 0xFFFFFFFF;
    const Bytes onlyPadding { 0, 0, 0 };
    EXPECT_EQ(readCentralExtraFields(onlyPadding.data(), onlyPadding.size(), info), ZipResult::BadArchive);
}

} // namespace
