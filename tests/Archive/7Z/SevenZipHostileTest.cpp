#include "Archive/7Z/Archive7Z.h"
#include "Archive/7Z/SevenZipArchive.h"

#include <lzma.h>

#include <gtest/gtest.h>

#include "SevenZipFixture.h"
#include "support/TempDir.h"
#include "support/RequiredTool.h"

using namespace sevenziptest;

namespace {

void putLittle(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i));
}

uint64_t getLittle64(const std::string& bytes, size_t at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

uint32_t crcOf(const std::string& bytes, size_t from, size_t size)
{
    return lzma_crc32(reinterpret_cast<const uint8_t*>(bytes.data()) + from, size, 0);
}

// A 7z file of packed bytes and a header, with every CRC right, so only
// what the header says is tested.
std::string archiveWith(const std::string& packed, const std::string& header)
{
    std::string tail;
    putLittle(tail, packed.size(), 8);
    putLittle(tail, header.size(), 8);
    putLittle(tail, crcOf(header, 0, header.size()), 4);
    std::string file("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    putLittle(file, crcOf(tail, 0, tail.size()), 4);
    return file + tail + packed + header;
}

// Recomputes the CRCs of a file whose next header may have been changed.
void fixCrcs(std::string& file)
{
    const uint64_t offset = getLittle64(file, 12);
    const uint64_t size = getLittle64(file, 20);
    std::string crc;
    putLittle(crc, crcOf(file, 32 + offset, size), 4);
    file.replace(28, 4, crc);
    putLittle(crc, crcOf(file, 12, 20), 4);
    file.replace(8, 4, crc.substr(4));
}

SevenZipError openError(const std::string& bytes)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("x.7z", bytes);
    SevenZipArchive archive;
    EXPECT_FALSE(archive.open(path));
    return archive.error();
}

const std::string Huge("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x0F", 9);

TEST(SevenZipHostile, AbsurdCountsAreErrorsNotAllocations)
{
    const std::vector<std::pair<const char*, std::string>> headers = {
        {"files", std::string("\x01\x05", 2) + Huge + std::string("\x00\x00", 2)},
        {"pack streams", std::string("\x01\x04\x06\x00", 4) + Huge + std::string("\x09\x01\x00\x00\x00", 5)},
        {"folders", std::string("\x01\x04\x07\x0B", 4) + Huge + std::string("\x00\x01\x21\x00\x00\x00", 6)},
        {"coders", std::string("\x01\x04\x07\x0B\x01\x00", 6) + Huge + std::string("\x00\x00", 2)},
        {"coder streams", std::string("\x01\x04\x07\x0B\x01\x00\x01\x11\x21", 9) + Huge + std::string("\x01", 1)},
        {"substreams",
         std::string("\x01\x04\x06\x00\x01\x09\x01\x00\x07\x0B\x01\x00\x01\x01\x21\x0C\x05\x00\x08\x0D", 20) + Huge +
             std::string("\x00\x00\x00", 3)},
        {"property size", std::string("\x01\x05\x01\x11", 4) + Huge + std::string("\x00", 1)},
    };
    for (const auto& [label, header] : headers) {
        const SevenZipError error = openError(archiveWith(std::string(1, '\0'), header));
        EXPECT_EQ(error.kind, SevenZipErrorKind::Corrupt) << label << ": " << error.message;
    }
}

TEST(SevenZipHostile, SizesAndOffsetsOutsideTheFileAreErrors)
{
    // One pack stream of 1000 bytes in a file that has one.
    const std::string packTooLarge("\x01\x04\x06\x00\x01\x09\x83\xE8\x00\x00", 10);
    EXPECT_EQ(openError(archiveWith("x", packTooLarge + std::string("\x00", 1))).kind, SevenZipErrorKind::Corrupt);

    std::string pointsPast = archiveWith("", std::string("\x01\x00", 2));
    pointsPast[12] = 100;
    fixCrcs(pointsPast);
    EXPECT_EQ(openError(pointsPast).kind, SevenZipErrorKind::Corrupt);

    std::string badStartCrc = archiveWith("", std::string("\x01\x00", 2));
    badStartCrc[8] ^= 1;
    EXPECT_EQ(openError(badStartCrc).kind, SevenZipErrorKind::Corrupt);

    std::string badHeaderCrc = archiveWith("", std::string("\x01\x00", 2));
    badHeaderCrc[28] ^= 1;
    EXPECT_EQ(openError(badHeaderCrc).kind, SevenZipErrorKind::Corrupt);
}

TEST(SevenZipHostile, AnEmptyArchiveOpensWithNoEntries)
{
    testsupport::TempDir dir;
    std::string empty = archiveWith("", "");
    const std::string path = dir.write("empty.7z", empty);
    SevenZipArchive archive;
    EXPECT_TRUE(archive.open(path)) << archive.error().message;
    EXPECT_TRUE(archive.database().entries.empty());
}

// A writer may store an empty file as a stream of its own: a folder whose
// output is nothing is a folder like any other, not a job of no size.
TEST(SevenZipHostile, AFolderOfNoBytesExtractsItsEmptyFile)
{
    testsupport::TempDir dir;
    const std::string header = std::string("\x01\x04", 2) +
                               std::string("\x06\x00\x01\x09\x00\x00", 6) +           // one pack stream of 0 bytes
                               std::string("\x07\x0B\x01\x00\x01\x01\x00", 7) +      // one folder: Copy
                               std::string("\x0C\x00\x00", 3) +                          // that makes 0 bytes
                               std::string("\x00", 1) +                                   // end of streams
                               std::string("\x05\x01\x11\x05\x00", 5) +                // one file, named
                               std::string("e\x00\x00\x00", 4) + std::string("\x00\x00", 2);
    const std::string path = dir.write("empty-stream.7z", archiveWith("", header));
    CollectingSink sink;
    EXPECT_EQ(archive7ZExtract(path, nullptr, sink, nullptr, nullptr), 0);
    const std::map<std::string, std::string> expected{{"e", ""}};
    EXPECT_EQ(sink.files(), expected);
}

// Every byte of a plain header changed in turns, CRCs fixed: each result is
// an error or a consistent listing, never a crash, a hang or wild memory.
TEST(SevenZipHostile, ChangedHeaderBytesNeverBreakTheDrivers)
{
    COFFER_REQUIRE_TOOL("7zz");
    testsupport::TempDir dir;
    writeFile(dir / "src/a.txt", sampleBytes(3000, 1));
    writeFile(dir / "src/d/b.txt", sampleBytes(2000, 2));
    writeFile(dir / "src/exe", readFile("/bin/true").substr(0, 4000));
    ASSERT_TRUE(run7zz(dir / "src", {"a", "../t.7z", "a.txt", "d", "exe", "-mhc=off", "-m0=BCJ2", "-m1=LZMA",
                                     "-m2=LZMA", "-m3=LZMA", "-mb0s0:1", "-mb0s1:2", "-mb0s2:3"}));
    const std::string original = readFile(dir / "t.7z");
    const uint64_t offset = getLittle64(original, 12);
    const size_t headerStart = static_cast<size_t>(32 + offset);
    const std::string path = dir / "changed.7z";
    for (size_t at = headerStart; at < original.size(); ++at) {
        for (const uint8_t change : {0x01, 0x80, 0xFF}) {
            std::string bytes = original;
            bytes[at] = static_cast<char>(bytes[at] ^ change);
            fixCrcs(bytes);
            writeFile(path, bytes);
            CollectingSink sink;
            archive7ZExtract(path, nullptr, sink, nullptr, nullptr);
            // A changed size may stretch an entry, but only over data that decodes.
            for (const CollectingSink::Item& item : sink.items)
                EXPECT_LE(item.bytes.size(), 9000u) << "byte " << at;
        }
    }
}

} // namespace
