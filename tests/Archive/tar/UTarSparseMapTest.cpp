// The maps of sparse tar members: the checks a map must pass against the
// data an archive holds, and each form GNU tar writes it in.

#include "Archive/tar/TarPaxHeader.h"
#include "Archive/tar/TarSparseMap.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PaxRecord.h"

using testsupport::paxRecord;
using Regions = std::vector<TarSparseRegion>;

namespace {

// Octal digits filling a 12-byte field, with its final NUL.
void putNumber(uint8_t* field, uint64_t value)
{
    // The buffer holds 11 octal digits plus the NUL that snprintf adds, so all 12 bytes of the
    // field are copied; 20000, for example, becomes 00000047040 followed by a NUL.
    char text[13];
    std::snprintf(text, sizeof text, "%011llo", static_cast<unsigned long long>(value));
    std::memcpy(field, text, 12);
}

// Each region becomes a 24-byte entry, its offset field followed by its size field, packed back to
// back. Four entries end 96 bytes on and 21 end at byte 504, so the caller must leave room for
// regions.size() × 24 bytes.
void putEntries(uint8_t* at, const Regions& regions)
{
    for (size_t i = 0; i < regions.size(); ++i) {
        putNumber(at + 24 * i, regions[i].offset);
        putNumber(at + 24 * i + 12, regions[i].size);
    }
}

} // namespace

// Each row builds a map by hand and asks fits whether it describes exactly dataSize stored bytes.
// The rows show that the sizes must sum to the data held, and that regions must come in order
// without overlapping. No region may end past realSize, and realSize may not pass the cap.
TEST(UTarSparseMap, FitsOnlyAMapOfTheDataHeld)
{
    constexpr uint64_t Cap = TarSparseMap::MaxRealSize;
    struct Row {
        const char* what;
        Regions regions;
        uint64_t realSize;
        uint64_t dataSize;
        bool fits;
    };
    // Touching counts as in order: {4, 4} may start where {0, 4} ends. An empty region ending
    // exactly at realSize, as {20, 0} with 20, fits, while {10, 2} with realSize 11 ends at 12 and
    // fails.
    const Row rows[] = {
        {"regions with a hole between", {{0, 4}, {10, 2}}, 20, 6, true},
        {"a file that is all hole", {}, 100, 0, true},
        {"the empty region GNU tar ends a map with", {{0, 4}, {10, 2}, {20, 0}}, 20, 6, true},
        {"regions that touch", {{0, 4}, {4, 4}}, 8, 8, true},
        {"the largest real size", {{0, 4}}, Cap, 4, true},
        {"regions holding less than the data", {{0, 4}}, 10, 5, false},
        {"a map running past the data", {{0, 4}, {10, 2}}, 20, 5, false},
        {"overlapping regions", {{0, 4}, {2, 4}}, 10, 8, false},
        {"regions out of order", {{10, 2}, {0, 4}}, 20, 6, false},
        {"a region past the real size", {{0, 4}, {10, 2}}, 11, 6, false},
        {"a real size past the cap", {{0, 4}}, Cap + 1, 4, false},
        {"an offset whose end overflows", {{UINT64_MAX - 1, 4}}, Cap, 4, false},
        {"sizes whose sum overflows", {{0, UINT64_MAX}, {0, 2}}, Cap, 1, false},
    };
    // In the last row the sizes wrap to 1 (UINT64_MAX + 2 modulo 2^64), which equals its dataSize.
    // fits must therefore reject the wrap itself instead of only comparing the sum.
    for (const Row& row : rows) {
        TarSparseMap map;
        map.regions = row.regions;
        map.realSize = row.realSize;
        EXPECT_EQ(map.fits(row.dataSize), row.fits) << row.what;
    }

    // The regions are {i, 0}, so each one is empty and the last ends at MaxRegions, inside
    // realSize; only their count, one more than MaxRegions, can make fits fail.
    TarSparseMap many;
    for (uint64_t i = 0; i <= TarSparseMap::MaxRegions; ++i)
        many.regions.push_back({i, 0});
    many.realSize = TarSparseMap::MaxRegions + 1;
    EXPECT_FALSE(many.fits(0));
    // Dropping one region leaves exactly MaxRegions, which the cap still allows.
    many.regions.pop_back();
    EXPECT_TRUE(many.fits(0));
}

TEST(UTarSparseMap, OldGnuHeaderAndExtensionBlocks)
{
    uint8_t header[512] {};
    putEntries(header + 386, {{0, 512}, {4096, 512}, {8192, 512}, {12288, 512}});
    // The flag byte right after the four header entries says an extension block follows; the field
    // at 483 holds the real size the map reports.
    header[482] = 1;
    putNumber(header + 483, 20000);
    uint8_t extension[512] {};
    putEntries(extension, {{16384, 512}, {20000, 0}});

    TarSparseMap map;
    // addOldGnuHeader answers whether an extension block must be read next: true here, because the
    // flag is set and all four entries are used.
    EXPECT_EQ(map.addOldGnuHeader(header), true);
    // The extension's flag byte at 504 stays zero, so no further block is asked for; its entries
    // are appended after the header's.
    EXPECT_EQ(map.addOldGnuExtension(extension), false);
    EXPECT_EQ(map.realSize, 20000u);
    EXPECT_EQ(map.regions, (Regions {{0, 512}, {4096, 512}, {8192, 512}, {12288, 512}, {16384, 512}, {20000, 0}}));
    // Five regions of 512 bytes hold 2560 bytes of data. The empty last entry adds nothing and
    // ends exactly at the real size 20000.
    EXPECT_TRUE(map.fits(5 * 512));

    // 21 entries fill an extension block; its own flag says whether another follows.
    uint8_t full[512] {};
    Regions twentyOne;
    for (uint64_t i = 0; i < 21; ++i)
        twentyOne.push_back({i * 100, 10});
    // 21 × 24 = 504 bytes of entries, which puts the flag at byte 504, just after them.
    putEntries(full, twentyOne);
    full[504] = 1;
    TarSparseMap chained;
    EXPECT_EQ(chained.addOldGnuExtension(full), true);
    EXPECT_EQ(chained.regions.size(), 21u);

    // A list ended by an empty entry reads no extension, whatever the flag.
    uint8_t shortList[512] {};
    putEntries(shortList + 386, {{0, 10}});
    shortList[482] = 1;
    putNumber(shortList + 483, 10);
    TarSparseMap ended;
    EXPECT_EQ(ended.addOldGnuHeader(shortList), false);
    EXPECT_EQ(ended.regions, (Regions {{0, 10}}));

    uint8_t unreadable[512] {};
    putEntries(unreadable + 386, {{0, 10}});
    std::memset(unreadable + 386, 0x80, 1); // base-256 offset of 2^88
    std::memset(unreadable + 387, 0xff, 11);
    putNumber(unreadable + 483, 10);
    TarSparseMap bad;
    // The answer is nullopt rather than false: an unreadable number refuses the header instead of
    // ending the list.
    EXPECT_EQ(bad.addOldGnuHeader(unreadable), std::nullopt);
}

TEST(UTarSparseMap, MapLists)
{
    // An empty string is an empty map. An odd count of numbers, a trailing or empty field, a sign,
    // a space, or a value past UINT64_MAX (the 20-digit one) each make the whole list nullopt
    // rather than a shorter map.
    const std::pair<std::string, std::optional<Regions>> cases[] = {
        {"", Regions {}},
        {"0,4096,98304,4096,700000,0", Regions {{0, 4096}, {98304, 4096}, {700000, 0}}},
        {"1", std::nullopt},
        {"1,2,", std::nullopt},
        {"1,,2", std::nullopt},
        {"-1,2", std::nullopt},
        {"1, 2", std::nullopt},
        {"1,99999999999999999999", std::nullopt},
    };
    for (const auto& [text, regions] : cases)
        EXPECT_EQ(TarSparseMap::parseList(text), regions) << text;
}

TEST(UTarSparseMap, DataMapsReadBlockByBlock)
{
    using Progress = TarSparseDataMap::Progress;
    // Pads to the next multiple of 512 with NULs; a text that is already a multiple of 512 gets a
    // whole block of NULs added.
    const auto block = [](const std::string& text) { return text + std::string(512 - text.size() % 512, '\0'); };

    // Sixty-seven regions: the end of the first block cuts "65000" in two.
    Regions regions;
    std::string text = "67\n";
    for (uint64_t i = 0; i < 67; ++i) {
        regions.push_back({i * 1000, 7});
        text += std::to_string(i * 1000) + "\n7\n";
    }
    // The count line takes 3 bytes, region 0 takes 4, regions 1–9 take 7 each and regions 10–64
    // take 8 each, so region 65 starts at byte 510 and its number straddles the block end.
    ASSERT_EQ(text.substr(510, 5), "65000");
    TarSparseDataMap split;
    // take must hold the cut-off digits "65" until the next block supplies "000"; NeedMore says
    // the map is not finished.
    EXPECT_EQ(split.take(text.substr(0, 512)), Progress::NeedMore);
    EXPECT_EQ(split.take(block(text.substr(512))), Progress::Done);
    EXPECT_EQ(split.regions(), regions);

    TarSparseDataMap empty;
    // A count of zero finishes the map with no regions, even though the rest of the block is
    // padding.
    EXPECT_EQ(empty.take(block("0\n")), Progress::Done);
    EXPECT_TRUE(empty.regions().empty());

    TarSparseDataMap commented;
    // Lines beginning with # are passed over before the count, but the table below shows they are
    // refused among the numbers.
    EXPECT_EQ(commented.take(block("#!gnu-sparse-format\n#format:1.0\n1\n5\n2\n")), Progress::Done);
    EXPECT_EQ(commented.regions(), (Regions {{5, 2}}));

    const std::string bad[] = {
        block("2\n0\nx\n"),                        // not a number
        block("1000001\n"),                        // more regions than the cap
        block("1\n" + std::string(21, '1') + "\n"), // more digits than any number has
        block("2\n0\n10\n"),                       // the padding comes before the map ends
        block("1\n\n5\n"),                         // an empty line
        block("1\n#5\n2\n"),                       // a comment among the numbers
    };
    for (const std::string& data : bad) {
        TarSparseDataMap map;
        // The message shows the text only up to its padding.
        EXPECT_EQ(map.take(data), Progress::Bad) << data.substr(0, data.find('\0'));
    }
}

TEST(UTarPaxHeader, ReadsGnuSparseRecords)
{
    // In the older form each GNU.sparse.offset must be followed by its GNU.sparse.numbytes, and
    // the pairs become regions in the order they come.
    const auto old = TarPaxHeader::parse(
        paxRecord("GNU.sparse.size", "700000") + paxRecord("GNU.sparse.numblocks", "2") +
        paxRecord("GNU.sparse.offset", "0") + paxRecord("GNU.sparse.numbytes", "4096") +
        paxRecord("GNU.sparse.offset", "700000") + paxRecord("GNU.sparse.numbytes", "0"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->sparse.realSize, 700000u);
    EXPECT_EQ(old->sparse.regions, (Regions {{0, 4096}, {700000, 0}}));
    // No GNU.sparse.major record means major stays unset.
    EXPECT_FALSE(old->sparse.major);

    const auto listed = TarPaxHeader::parse(paxRecord("GNU.sparse.size", "10") +
                                            paxRecord("GNU.sparse.name", "dir/s.bin") +
                                            paxRecord("GNU.sparse.map", "0,4,8,2"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->sparse.name, "dir/s.bin");
    EXPECT_EQ(listed->sparse.regions, (Regions {{0, 4}, {8, 2}}));

    // With major 1 the records carry the name and real size but no map, so regions stays unset
    // rather than empty.
    const auto inData = TarPaxHeader::parse(paxRecord("GNU.sparse.major", "1") + paxRecord("GNU.sparse.minor", "0") +
                                            paxRecord("GNU.sparse.name", "s.bin") +
                                            paxRecord("GNU.sparse.realsize", "123"));
    ASSERT_TRUE(inData);
    EXPECT_EQ(inData->sparse.major, 1u);
    EXPECT_EQ(inData->sparse.minor, 0u);
    EXPECT_EQ(inData->sparse.realSize, 123u);
    EXPECT_FALSE(inData->sparse.regions);

    // Unlike the records of the next test, any sparse record that cannot be read refuses the whole
    // header.
    const std::string malformed[] = {
        paxRecord("GNU.sparse.numbytes", "4"),                                         // a size without its offset
        paxRecord("GNU.sparse.offset", "0") + paxRecord("GNU.sparse.offset", "8"),     // two offsets in a row
        paxRecord("GNU.sparse.offset", "0"),                                           // an offset without its size
        paxRecord("GNU.sparse.map", "0,4,8"),
        paxRecord("GNU.sparse.realsize", "12x"),
        paxRecord("GNU.sparse.major", ""),
    };
    for (const std::string& data : malformed)
        EXPECT_FALSE(TarPaxHeader::parse(data)) << data;
}

TEST(UTarPaxHeader, PassesOverRecordsItCannotUse)
{
    struct Row {
        std::string data;
        // Nothing: the records cannot be told apart, so the header is refused.
        std::optional<std::optional<std::string>> path;
        bool hasTime = false;
    };
    const std::string path = paxRecord("path", "p");
    // A malformed mtime is dropped while the header is kept, whereas a malformed size, a missing
    // '=', or a length that is not a number or runs past the data refuses the header. '4 x=' and
    // '8 path=q' end where their length says, without a newline, and reading continues after them,
    // so the later record's "p" is the path.
    const Row rows[] = {
        {path + paxRecord("mtime", "1748089464.951928467a"), std::optional<std::string>("p")},
        {path + paxRecord("mtime", "12x"), std::optional<std::string>("p")},
        {paxRecord("mtime", "") + path, std::optional<std::string>("p")},
        {paxRecord("mtime", "1.5") + path, std::optional<std::string>("p"), true},
        {path + "4 x=", std::optional<std::string>("p")},
        {"7 path\n" + path, std::nullopt},
        {"8 path=q" + path, std::optional<std::string>("p")},
        {path + "12 path=x\n", std::nullopt},
        {"x path=p\n", std::nullopt},
        {"2 \n" + path, std::nullopt},
        {path + paxRecord("size", "1a"), std::nullopt},
    };
    for (const Row& row : rows) {
        const auto header = TarPaxHeader::parse(row.data);
        // Presence is asserted first, so that a refused header is never dereferenced below.
        ASSERT_EQ(header.has_value(), row.path.has_value()) << row.data;
        if (!header)
            continue;
        EXPECT_EQ(header->path, *row.path) << row.data;
        EXPECT_EQ(header->mtime.has_value(), row.hasTime) << row.data;
    }
}
