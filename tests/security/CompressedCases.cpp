// Hostile single-file gzip and bzip2 archives: damaged streams, lying
// trailers, stored names that climb, and bombs far larger than themselves.

#include "Compression.h"
#include "HostileArchiveTest.h"
#include "HostileNames.h"
#include "HostileScene.h"

namespace {

// Bytes that compress poorly but are the same in every run.
std::string noise(size_t length)
{
    // A fixed seed and multiplier step a 32-bit state, and each output byte is the top byte of
    // that state. The bytes are the same on every run yet compress poorly.
    std::string out(length, '\0');
    uint32_t state = 12345;
    for (char& c : out) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

// Adapts a plain maker function to the HostileCase shape, ignoring the scene. extractionFails
// records whether extraction is expected to fail.
HostileCase compressedCase(std::string label, std::string archiveName, std::string (*make)(), bool extractionFails)
{
    return {std::move(label), std::move(archiveName), [make](const HostileScene&) { return make(); }, extractionFails};
}

std::string gzipped()
{
    // 100,000 noise bytes keep the compressed stream about that long, which leaves room to cut it
    // in half or overwrite 64 bytes in its middle.
    return Compression::gzip(noise(100000));
}
std::string bzipped()
{
    return Compression::bzip2(noise(100000));
}

std::vector<HostileCase> gzipCases()
{
    const std::string name = "hostile.txt.gz";
    return {
        compressedCase(
            "truncated_to_half", name,
            [] {
                auto b = gzipped();
                b.resize(b.size() / 2);
                return b;
            },
            true),
        compressedCase(
            "truncated_in_the_trailer", name,
            [] {
                auto b = gzipped();
                // A gzip member ends with an 8-byte trailer: CRC-32, then the input length.
                // Dropping 3 bytes leaves the length field incomplete.
                b.resize(b.size() - 3);
                return b;
            },
            true),
        compressedCase(
            "header_only", name,
            [] {
                auto b = gzipped();
                // 10 bytes is the fixed gzip header, so no deflate data follows.
                b.resize(10);
                return b;
            },
            true),
        compressedCase(
            "checksum_that_lies", name,
            [] {
                auto b = gzipped();
                // size − 8 is the first byte of the CRC-32 in the trailer. Flipping its low bit
                // makes the checksum disagree with the data.
                b[b.size() - 8] ^= 1;
                return b;
            },
            true),
        compressedCase(
            "size_that_lies", name,
            [] {
                auto b = gzipped();
                // size − 2 falls inside the trailer's length field, so the stated length no longer
                // matches the output.
                b[b.size() - 2] ^= 1;
                return b;
            },
            true),
        compressedCase(
            "damaged_in_the_middle", name,
            [] {
                auto b = gzipped();
                // Overwriting 64 bytes in the middle of the deflate data damages the stream
                // without touching the header or trailer.
                for (size_t i = 0; i < 64; ++i)
                    b[b.size() / 2 + i] = '\x5a';
                return b;
            },
            true),
        compressedCase(
            "not_gzip_at_all", name, [] { return noise(5000); }, true),
        compressedCase(
            "trailing_garbage", name, [] { return gzipped() + noise(700); }, false),
        compressedCase(
            "stored_name_climbing", name,
            [] {
                // Two gzip members are joined. The first stores
                // HostileNames::victimFromDestination as its original name, and the second stores
                // an absolute /tmp path ending in the scene's canary name. Extraction is expected
                // to succeed.
                return Compression::gzip("overwritten\n", HostileNames::victimFromDestination) +
                    Compression::gzip("more\n", "/tmp/" + HostileScene::canaryName());
            },
            false),
        compressedCase(
            "bomb_of_8_MiB", name, [] { return Compression::gzip(std::string(8 << 20, '\0')); }, false),
    };
}

std::vector<HostileCase> bzip2Cases()
{
    const std::string name = "hostile.txt.bz2";
    return {
        compressedCase(
            "truncated_to_half", name,
            [] {
                auto b = bzipped();
                b.resize(b.size() / 2);
                return b;
            },
            true),
        compressedCase(
            "truncated_in_the_trailer", name,
            [] {
                // The bzip2 end-of-stream marker and combined CRC sit in the stream's last bytes,
                // and cutting 3 bytes breaks them.
                auto b = bzipped();
                b.resize(b.size() - 3);
                return b;
            },
            true),
        compressedCase(
            "header_only", name,
            [] {
                auto b = bzipped();
                // 4 bytes is the bzip2 stream header alone, with no compressed block after it.
                b.resize(4);
                return b;
            },
            true),
        compressedCase(
            "damaged_in_the_middle", name,
            [] {
                auto b = bzipped();
                for (size_t i = 0; i < 64; ++i)
                    b[b.size() / 2 + i] = '\x5a';
                return b;
            },
            true),
        compressedCase(
            "not_bzip2_at_all", name, [] { return noise(5000); }, true),
        compressedCase(
            "trailing_garbage", name, [] { return bzipped() + noise(700); }, false),
        compressedCase(
            "bomb_of_8_MiB", name, [] { return Compression::bzip2(std::string(8 << 20, '\0')); }, false),
    };
}

} // namespace

// Each case list becomes a parameterised instance of HostileArchiveTest, with each test named by
// HostileCaseName.
INSTANTIATE_TEST_SUITE_P(GZip, HostileArchiveTest, ::testing::ValuesIn(gzipCases()), HostileCaseName());
INSTANTIATE_TEST_SUITE_P(BZip2, HostileArchiveTest, ::testing::ValuesIn(bzip2Cases()), HostileCaseName());
