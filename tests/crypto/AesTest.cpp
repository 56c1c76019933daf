/*
 * Checks the AES block functions against the standard's known answers and against bad input. Each
 * case first builds a schedule from a key with aesEncryptScheduleForLength or
 * aesDecryptScheduleForLength, then passes it to aesEncryptBlock or aesDecryptBlock. A bad key
 * length must fail without writing any byte of the schedule. A schedule whose info field holds an
 * unbuilt or wrong value must make the block functions fail without writing output.
 */
#include "crypto/Aes.h"

#include "crypto/Hex.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using cryptotest::fromHex;
using cryptotest::toHex;

namespace {

// Each member is a hex string for fromHex. Keys of 32, 48 or 64 hex digits give keys of 16, 24 or
// 32 bytes.
struct KnownAnswer {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The example vectors of the AES standard (appendix C for each key size,
// appendix B for the worked 128-bit example).
const KnownAnswer knownAnswers[] = {
    { "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a" },
    { "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
      "dda97ca4864cdfe06eaf70a0ec0d7191" },
    { "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
      "8ea2b7ca516745bfeafc49904b496089" },
    { "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32" },
};

template <typename Schedule>
std::vector<std::uint8_t> bytesOfSchedule(const Schedule& schedule)
{
    // Views the whole object as raw bytes, padding included. The refusal test therefore fills
    // schedules with memset rather than setting members, so every byte has a known value.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&schedule);
    return { bytes, bytes + sizeof schedule };
}

} // namespace

TEST(Aes, StandardVectorsEncryptAndDecryptForEveryKeySize)
{
    for (const KnownAnswer& c : knownAnswers) {
        std::vector<std::uint8_t> key = fromHex(c.key);
        std::vector<std::uint8_t> block = fromHex(c.plain);
        SCOPED_TRACE(c.key);
        // Lengths are accepted in bytes and in bits alike.
        for (std::size_t length : { key.size(), key.size() * 8 }) {
            AesEncryptSchedule encrypt {};
            AesDecryptSchedule decrypt {};
            ASSERT_EQ(aesEncryptScheduleForLength(key.data(), length, encrypt), AesOk);
            ASSERT_EQ(aesDecryptScheduleForLength(key.data(), length, decrypt), AesOk);
            // The expected value is sixteen times the key's word count plus six. A 16-byte key
            // gives 16 * (4 + 6) = 160, a 24-byte key gives 192 and a 32-byte key gives 224.
            EXPECT_EQ(encrypt.info, 16 * (key.size() / 4 + 6));

            std::uint8_t out[16];
            ASSERT_EQ(aesEncryptBlock(block.data(), out, encrypt), AesOk);
            EXPECT_EQ(toHex(out, 16), c.cipher);
            // Passing the same buffer as input and output checks that decryption tolerates
            // aliasing.
            ASSERT_EQ(aesDecryptBlock(out, out, decrypt), AesOk); // in place
            EXPECT_EQ(toHex(out, 16), c.plain);
        }
    }
}

TEST(Aes, UnsupportedKeyLengthLeavesTheScheduleUntouched)
{
    std::vector<std::uint8_t> key(64, 0x5a);
    // None of these is 16, 24 or 32 bytes, and none is 128, 192 or 256 bits, which are the lengths
    // the first test accepts.
    for (std::size_t length : { 0, 15, 17, 20, 31, 33, 64, 127, 512 }) {
        AesEncryptSchedule encrypt;
        AesDecryptSchedule decrypt;
        // The 0xEE fill is a marker. Any byte written before the refusal shows up in the
        // comparisons below.
        std::memset(&encrypt, 0xEE, sizeof encrypt);
        std::memset(&decrypt, 0xEE, sizeof decrypt);
        EXPECT_EQ(aesEncryptScheduleForLength(key.data(), length, encrypt), AesBadKeyOrSchedule) << length;
        EXPECT_EQ(aesDecryptScheduleForLength(key.data(), length, decrypt), AesBadKeyOrSchedule) << length;
        EXPECT_EQ(bytesOfSchedule(encrypt), std::vector<std::uint8_t>(sizeof encrypt, 0xEE)) << length;
        EXPECT_EQ(bytesOfSchedule(decrypt), std::vector<std::uint8_t>(sizeof decrypt, 0xEE)) << length;
    }
}

TEST(Aes, ScheduleNeverBuiltIsRefusedWithoutOutput)
{
    const std::uint8_t in[16] = { 1, 2, 3 };
    // Zero is what a value-initialised (or wiped) schedule holds.
    for (std::uint32_t info : { 0u, 10u, 128u, 161u, 256u, 0x1A0u }) {
        AesEncryptSchedule encrypt {};
        AesDecryptSchedule decrypt {};
        // Every value here differs from 160, 192 and 224, the info values the first test sees on
        // built schedules. 161 is one past the smallest of them.
        encrypt.info = info;
        decrypt.info = info;
        // The 0xC3 fill shows whether a refused call still wrote a block.
        std::vector<std::uint8_t> out(16, 0xC3);
        EXPECT_EQ(aesEncryptBlock(in, out.data(), encrypt), AesBadKeyOrSchedule) << info;
        EXPECT_EQ(aesDecryptBlock(in, out.data(), decrypt), AesBadKeyOrSchedule) << info;
        EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0xC3)) << info;
    }
}
