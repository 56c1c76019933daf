#include "Archive/7Z/SevenZipLzma2Segments.h"

#include <array>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SevenZipFixture.h"
#include "support/TempDir.h"

using namespace sevenziptest;

namespace {

// Chunk headers with filler for their data: only the headers are read.
std::string lzmaChunk(uint8_t control, uint32_t unpackSize, uint32_t packSize)
{
    std::string chunk;
    chunk += static_cast<char>(control | ((unpackSize - 1) >> 16));
    chunk += static_cast<char>((unpackSize - 1) >> 8);
    chunk += static_cast<char>(unpackSize - 1);
    chunk += static_cast<char>((packSize - 1) >> 8);
    chunk += static_cast<char>(packSize - 1);
    if (control >= 0xC0)
        chunk += static_cast<char>(0x5D); // lc 3, lp 0, pb 2
    return chunk + std::string(packSize, 'x');
}

std::string storedChunk(uint8_t control, uint32_t size)
{
    std::string chunk;
    chunk += static_cast<char>(control);
    chunk += static_cast<char>((size - 1) >> 8);
    chunk += static_cast<char>(size - 1);
    return chunk + std::string(size, 's');
}

const std::string End(1, '\0');

// One-byte stored chunks, each resetting the dictionary: four bytes of the
// stream per byte of output.
std::string tinyChunks(size_t count)
{
    std::string chunks;
    for (size_t i = 0; i < count; ++i)
        chunks += storedChunk(0x01, 1);
    return chunks;
}

struct SegmentCase {
    const char* label;
    std::string stream;
    uint64_t unpackSize;
    uint64_t minimum;
    // {pack offset, pack size, unpack offset, unpack size} from the stream's start; none when it is not cut.
    std::optional<std::vector<std::array<uint64_t, 4>>> expected;
    uint64_t minimumPack = 0;
};

void PrintTo(const SegmentCase& segmentCase, std::ostream* out)
{
    *out << segmentCase.label;
}

class Lzma2Segments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(Lzma2Segments, AreFoundAtDictionaryResetsOnlyInAWellFormedStream)
{
    const SegmentCase& param = GetParam();
    testsupport::TempDir dir;
    // The stream lies after other bytes of the file, as in an archive.
    const std::string prefix = "7z-prefix";
    const std::string path = dir.write("s.bin", prefix + param.stream + "trailing bytes");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto segments =
        SevenZipLzma2Segments::find(fd, prefix.size(), param.stream.size(), param.unpackSize, param.minimum,
                                    param.minimumPack);
    ::close(fd);
    ASSERT_EQ(segments.has_value(), param.expected.has_value());
    if (!segments)
        return;
    ASSERT_EQ(segments->size(), param.expected->size());
    for (size_t i = 0; i < segments->size(); ++i) {
        const SevenZipLzma2Segment& got = (*segments)[i];
        const std::array<uint64_t, 4>& want = (*param.expected)[i];
        EXPECT_EQ(got.packOffset, prefix.size() + want[0]) << i;
        EXPECT_EQ(got.packSize, want[1]) << i;
        EXPECT_EQ(got.unpackOffset, want[2]) << i;
        EXPECT_EQ(got.unpackSize, want[3]) << i;
    }
}

// An LZMA chunk with a dictionary reset: 6 header bytes; without: 5.
const std::string ResetA = lzmaChunk(0xE0, 1000, 100);
const std::string ResetB = lzmaChunk(0xE0, 70000, 200);
const std::string Continue = lzmaChunk(0xA0, 500, 50);
const std::string NewProperties = lzmaChunk(0xC0, 400, 40);

INSTANTIATE_TEST_SUITE_P(
    Streams, Lzma2Segments,
    ::testing::Values(
        SegmentCase{"TwoResets", ResetA + Continue + ResetB + End, 71500, 0,
                    std::vector<std::array<uint64_t, 4>>{{0, 106 + 55, 0, 1500}, {161, 206, 1500, 70000}}},
        // Properties without a reset do not start a segment.
        SegmentCase{"PropertiesAlone", ResetA + NewProperties + End, 1400, 0,
                    std::vector<std::array<uint64_t, 4>>{{0, 106 + 46, 0, 1400}}},
        SegmentCase{"StoredReset", storedChunk(0x01, 300) + storedChunk(0x02, 200) + storedChunk(0x01, 100) + End,
                    600, 0, std::vector<std::array<uint64_t, 4>>{{0, 303 + 203, 0, 500}, {506, 103, 500, 100}}},
        SegmentCase{"JoinedUpToTheMinimum", ResetA + ResetA + ResetA + ResetB + End, 73000, 2000,
                    std::vector<std::array<uint64_t, 4>>{{0, 212, 0, 2000}, {212, 312, 2000, 71000}}},
        // Runs that claim much output from few bytes join until the archive
        // bytes are there too: a hostile stream makes no more segments than
        // its size allows.
        SegmentCase{"JoinedUpToTheMinimumPackedSize", ResetB + ResetB + ResetB + ResetB + End, 280000, 1,
                    std::vector<std::array<uint64_t, 4>>{{0, 412, 0, 140000}, {412, 412, 140000, 140000}}, 400},
        // Headers are read in blocks where chunks are small: these lie
        // across several blocks, and after chunks whose headers are read
        // alone.
        SegmentCase{"TinyChunksAcrossReadBlocks", tinyChunks(9000) + End, 9000, 4000,
                    std::vector<std::array<uint64_t, 4>>{{0, 16000, 0, 4000}, {16000, 16000, 4000, 4000},
                                                         {32000, 4000, 8000, 1000}}},
        SegmentCase{"TinyChunksAfterLargeOnes",
                    lzmaChunk(0xE0, 70000, 6000) + lzmaChunk(0xE0, 70000, 6000) + tinyChunks(6000) + End, 146000,
                    2000,
                    std::vector<std::array<uint64_t, 4>>{{0, 6006, 0, 70000}, {6006, 6006, 70000, 70000},
                                                         {12012, 8000, 140000, 2000}, {20012, 8000, 142000, 2000},
                                                         {28012, 8000, 144000, 2000}}},
        SegmentCase{"FirstChunkKeepsTheDictionary", Continue + ResetA + End, 1500, 0, std::nullopt},
        SegmentCase{"NoEndMark", ResetA + ResetB, 71000, 0, std::nullopt},
        SegmentCase{"ChunkPastTheStream", ResetA + ResetB.substr(0, 50), 71000, 0, std::nullopt},
        SegmentCase{"UnknownControl", ResetA + std::string(1, '\x03') + End, 1000, 0, std::nullopt},
        SegmentCase{"OtherOutputSize", ResetA + ResetB + End, 71001, 0, std::nullopt},
        SegmentCase{"EmptyStream", End, 0, 0, std::nullopt}),
    [](const ::testing::TestParamInfo<SegmentCase>& info) { return std::string(info.param.label); });

TEST(Lzma2SegmentsScan, StopsAsSoonAsItIsCancelled)
{
    // A stream of tiny chunks has more headers than any other of its size;
    // the scan asks before each read whether to go on.
    testsupport::TempDir dir;
    const std::string stream = tinyChunks(100000) + End;
    const std::string path = dir.write("s.bin", stream);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int asked = 0;
    const auto whole = SevenZipLzma2Segments::find(fd, 0, stream.size(), 100000, 0, 0, [&asked] {
        ++asked;
        return false;
    });
    const int reads = asked;
    asked = 0;
    const auto cancelled = SevenZipLzma2Segments::find(fd, 0, stream.size(), 100000, 0, 0, [&asked] {
        return ++asked == 3;
    });
    ::close(fd);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), 100000u);
    // Read in blocks, not a header at a time.
    EXPECT_GT(reads, 3);
    EXPECT_LT(reads, 100);
    EXPECT_FALSE(cancelled.has_value());
    EXPECT_EQ(asked, 3);
}

} // namespace
