/*
 * Checks the SHA-1 functions in three ways: sha1Digest in one call, sha1Start, sha1Update and
 * sha1Finish fed in pieces, and sha1Compress working directly on a context's messageBlock and hash
 * words. Known digests run at piece sizes around the 64-byte block. Further tests cover empty
 * updates, the carry of the byte count into count[1], and agreement between the one-shot digest
 * and hand-padded blocks fed to sha1Compress.
 */
#include "crypto/Sha1.h"

#include "crypto/Hex.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using cryptotest::bytesOf;
using cryptotest::toHex;

namespace {

// name only labels failures. message is a std::string so it can hold the million-byte case.
struct KnownDigest {
    const char* name;
    std::string message;
    const char* digest;
};

const std::vector<KnownDigest>& knownDigests()
{
    // The 56-byte message leaves too little room in its block for the 0x80 byte and the 8-byte
    // length (56 + 1 + 8 > 64), which forces a second padding block. The 112-byte message leaves
    // 48 bytes in its last block, where the padding still fits.
    static const std::vector<KnownDigest> digests = {
        { "empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { "896 bits",
          "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
          "a49b2446a02c645bf419f995b67091253a04a259" },
        { "million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
    };
    return digests;
}

std::string digestInPieces(const std::vector<std::uint8_t>& message, std::size_t piece)
{
    Sha1Context context;
    sha1Start(context);
    for (std::size_t at = 0; at < message.size(); at += piece)
        sha1Update(message.data() + at, std::min(piece, message.size() - at), context);
    std::uint8_t digest[Sha1DigestLength];
    sha1Finish(digest, context);
    return toHex(digest, sizeof digest);
}

} // namespace

TEST(Sha1, KnownDigestsHoldWhateverThePieceSize)
{
    for (const KnownDigest& k : knownDigests()) {
        std::vector<std::uint8_t> message = bytesOf(k.message);
        std::uint8_t digest[Sha1DigestLength];
        sha1Digest(digest, message.data(), message.size());
        EXPECT_EQ(toHex(digest, sizeof digest), k.digest) << k.name;
        // Piece sizes of 63, 64 and 65 end a piece one byte short of, exactly on, and one byte
        // past a block boundary, which exercises buffered partial blocks.
        for (std::size_t piece : { 1, 63, 64, 65 })
            EXPECT_EQ(digestInPieces(message, piece), k.digest) << k.name << " in pieces of " << piece;
    }
}

TEST(Sha1, EmptyUpdateChangesNothing)
{
    std::vector<std::uint8_t> start = bytesOf("some bytes before");
    Sha1Context context;
    sha1Start(context);
    sha1Update(start.data(), start.size(), context);
    Sha1Context before = context;
    sha1Update(start.data(), 0, context);
    // A zero length must change nothing, even with a null pointer.
    sha1Update(nullptr, 0, context);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0);
}

TEST(Sha1, ByteCountCarriesIntoTheHighWord)
{
    Sha1Context context;
    sha1Start(context);
    // 0xFFFFFFC0 is 2^32 - 64, and adding 67 bytes gives 2^32 + 3. The low word must wrap to 3 and
    // carry 1 into count[1], which shows the count is kept in bytes.
    context.count[0] = 0xFFFFFFC0; // just short of 4 GiB, on a block boundary
    std::vector<std::uint8_t> block(64 + 3, 0x61);
    sha1Update(block.data(), block.size(), context);
    EXPECT_EQ(context.count[0], 3u);
    EXPECT_EQ(context.count[1], 1u);
}

// The compression function must take the block's words as numbers, without
// the byte swap the digest applies to message bytes: the padded "abc" block
// given as big-endian words compresses straight to the known digest.
TEST(Sha1, CompressUsesTheWordsAsTheyStand)
{
    Sha1Context context;
    sha1Start(context);
    // Clearing the block leaves zero padding words between the data word and the length word.
    std::memset(context.messageBlock, 0, sizeof context.messageBlock);
    context.messageBlock[0] = 0x61626380; // "abc", then the 0x80 pad byte
    context.messageBlock[15] = 24;        // bit count
    sha1Compress(context);
    const std::uint32_t expected[5] = { 0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(context.hash[i], expected[i]) << i;
}

// The digest may compress with the processor's SHA instructions while
// sha1Compress is the portable code: both must agree on every block,
// whatever the message length and contents.
TEST(Sha1, DigestAgreesWithThePortableCompression)
{
    std::uint32_t seed = 12345;
    for (std::size_t length = 0; length < 300; length += 7) {
        std::vector<std::uint8_t> message(length);
        for (auto& byte : message) {
            // A fixed linear congruential step gives the same bytes on every run. Bits 16 to 23 of
            // the state become each byte.
            seed = seed * 1103515245 + 12345;
            byte = static_cast<std::uint8_t>(seed >> 16);
        }
        std::uint8_t digest[Sha1DigestLength];
        sha1Digest(digest, message.data(), message.size());

        // Standard padding built by hand. For length 56, the 0x80 byte makes 57 bytes, zeros
        // follow up to 120, then the 8-byte big-endian bit count makes 128 bytes, two blocks. For
        // length 0, the result is one 64-byte block.
        std::vector<std::uint8_t> padded = message;
        padded.push_back(0x80);
        while (padded.size() % 64 != 56)
            padded.push_back(0);
        for (int i = 7; i >= 0; --i)
            padded.push_back(static_cast<std::uint8_t>((std::uint64_t(length) * 8) >> (8 * i)));
        Sha1Context context;
        sha1Start(context);
        for (std::size_t block = 0; block < padded.size(); block += 64) {
            for (int w = 0; w < 16; ++w) {
                const std::uint8_t* p = &padded[block + 4 * w];
                // Each group of four bytes is loaded big-endian, the word form that sha1Compress
                // takes as shown by the test above.
                context.messageBlock[w] = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                          std::uint32_t(p[2]) << 8 | p[3];
            }
            sha1Compress(context);
        }
        for (int i = 0; i < 5; ++i) {
            // Digest bytes are read back as big-endian words to compare with hash[].
            const std::uint32_t expected = std::uint32_t(digest[4 * i]) << 24 | std::uint32_t(digest[4 * i + 1]) << 16 |
                                           std::uint32_t(digest[4 * i + 2]) << 8 | digest[4 * i + 3];
            EXPECT_EQ(context.hash[i], expected) << "length " << length << " word " << i;
        }
    }
}
