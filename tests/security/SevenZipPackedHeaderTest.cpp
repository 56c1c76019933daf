// A packed 7z header declaring a huge size must be refused before its
// decoder takes the dictionary that size would allow: run with little
// address space, the refusal is the size's, not a failed allocation's.

#include "Archive/7Z/SevenZipArchive.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SevenZipBytes.h"
#include "support/TempDir.h"

namespace {

using namespace std::string_literals;

// The packed header: one LZMA folder with a 4 GiB dictionary, said to
// unpack to `size` bytes.
std::string packedHeader(uint64_t size, const std::string& packed)
{
    using SevenZipBytes::number;
    std::string header = "\x17"s; // encoded header
    header += "\x06"s + number(0) + number(1) + "\x09"s + number(packed.size()) + '\0'; // pack info
    header += "\x07\x0B"s + number(1) + '\0'; // one folder, inline
    header += "\x01\x23\x03\x01\x01\x05\x5D\xFF\xFF\xFF\xFF"s; // LZMA, 4 GiB dictionary
    header += "\x0C"s + number(size) + '\0' + '\0';
    return header;
}

} // namespace

TEST(SevenZipPackedHeader, AHugeSizeIsRefusedBeforeTheDecoderTakesMemory)
{
    const std::string packed(64, '\0');
    for (const uint64_t size : {1ull << 31, 1ull << 40}) {
        testsupport::TempDir dir;
        const std::string path = dir.write("huge.7z", SevenZipBytes::withHeader(packed, packedHeader(size, packed)));
        ChildProcess::Limits limits;
        limits.memory = 512ull * 1024 * 1024;
        const auto opened = ChildProcess::run(
            [&] {
                SevenZipArchive archive;
                if (archive.open(path))
                    return std::string("opened");
                return std::to_string(static_cast<int>(archive.error().kind)) + " " + archive.error().message;
            },
            limits);
        ASSERT_TRUE(opened.exitedCleanly()) << opened.describe();
        EXPECT_EQ(opened.output,
                  std::to_string(static_cast<int>(SevenZipErrorKind::Corrupt)) +
                      " the 7z archive's header is too large")
            << size;
    }
}
