/*
 * Tests the zip AES layer by sealing a patterned buffer and opening it again. Sealing runs init,
 * encrypt in chunks, then finish. Opening runs init-for-reading, decrypt in chunks, then finish.
 * Checks cover chunking, compare output against a construction rebuilt from PBKDF2-SHA1, AES
 * blocks and HMAC-SHA1, and probe refusals: a wrong password, a bad mode or length, and a context
 * that is not ready. isAllZero reads a context's raw bytes, and the tests take an all-zero context
 * as one holding no key material.
 */
#include "crypto/ZipAes.h"

#include "crypto/Aes.h"
#include "crypto/Hex.h"
#include "crypto/HmacSha1.h"
#include "crypto/Pbkdf2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using cryptotest::bytesOf;
using cryptotest::toHex;

namespace {

using Verifier = std::array<std::uint8_t, ZipAesVerifierLength>;
using Code = std::array<std::uint8_t, ZipAesCodeLength>;

// What one sealing yields: the ciphertext, the verifier bytes init wrote and the code finish
// wrote. open later decrypts data in place.
struct Sealed {
    std::vector<std::uint8_t> data;
    Verifier verifier {};
    Code code {};
};

// Views the context as its object bytes, so any byte left set, key or state, makes the answer
// false.
bool isAllZero(const ZipAesContext& context)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&context);
    return std::all_of(bytes, bytes + sizeof context, [](std::uint8_t b) { return b == 0; });
}

class ZipAesTest : public ::testing::Test {
protected:
    // Shared by seal and open so both derive the same keys from the same salt.
    std::vector<std::uint8_t> password = bytesOf("correct horse battery staple");
    // 100 bytes is six full 16-byte blocks plus 4, so the last keystream block is used only in
    // part.
    std::vector<std::uint8_t> plain = makePlain(100);

    static std::vector<std::uint8_t> makePlain(std::size_t length)
    {
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        return bytes;
    }

    static std::vector<std::uint8_t> saltFor(std::uint32_t mode)
    {
        // The salt length comes from the library for each mode; the bytes 0xA0, 0xA1, ... are
        // fixed so every run derives the same keys.
        std::vector<std::uint8_t> salt(zipAesSaltLength(mode));
        for (std::size_t i = 0; i < salt.size(); ++i)
            salt[i] = static_cast<std::uint8_t>(0xA0 + i);
        return salt;
    }

    // Runs the buffer through in pieces of chunk bytes (0: one call).
    static void inChunks(std::vector<std::uint8_t>& data, std::size_t chunk, ZipAesContext& context,
                         int (*step)(std::uint8_t*, std::uint32_t, ZipAesContext&))
    {
        // Size plus one makes the loop run once with the whole buffer; an empty buffer makes no
        // call at all.
        if (chunk == 0)
            chunk = data.size() + 1;
        for (std::size_t at = 0; at < data.size(); at += chunk) {
            // The last piece is what remains: 100 bytes in chunks of 16 gives six calls of 16 and
            // one of 4.
            auto length = static_cast<std::uint32_t>(std::min(chunk, data.size() - at));
            // ASSERT here only leaves this helper; the caller's checks still run.
            ASSERT_EQ(step(data.data() + at, length, context), ZipAesOk);
        }
    }

    Sealed seal(std::uint32_t mode, std::size_t chunk, const std::vector<std::uint8_t>& data)
    {
        Sealed sealed;
        sealed.data = data;
        std::vector<std::uint8_t> salt = saltFor(mode);
        ZipAesContext context {};
        // EXPECT rather than ASSERT so a failed init still returns a Sealed and the later
        // comparisons show what went wrong.
        EXPECT_EQ(zipAesInit(mode, password.data(), static_cast<std::uint32_t>(password.size()), salt.data(),
                             sealed.verifier.data(), context),
                  ZipAesOk);
        inChunks(sealed.data, chunk, context, zipAesEncrypt);
        // finish answers how many code bytes it wrote.
        EXPECT_EQ(zipAesFinish(sealed.code.data(), context), static_cast<int>(ZipAesCodeLength));
        return sealed;
    }

    // Decrypts in place and answers the code the reader computes.
    Code open(std::uint32_t mode, std::size_t chunk, Sealed& sealed)
    {
        std::vector<std::uint8_t> salt = saltFor(mode);
        ZipAesContext context {};
        // The reader takes the stored verifier as input and compares it, rather than writing one.
        EXPECT_EQ(zipAesInitForReading(mode, password.data(), static_cast<std::uint32_t>(password.size()),
                                       salt.data(), sealed.verifier.data(), context),
                  ZipAesOk);
        inChunks(sealed.data, chunk, context, zipAesDecrypt);
        Code code {};
        EXPECT_EQ(zipAesFinish(code.data(), context), static_cast<int>(ZipAesCodeLength));
        return code;
    }
};

} // namespace

TEST_F(ZipAesTest, RoundTripsInEveryModeWhateverTheBufferBoundaries)
{
    for (std::uint32_t mode : { 1u, 2u, 3u }) {
        // The one-call seal is the reference. Each chunked seal must match it byte for byte, so
        // keystream position and MAC state must carry across calls; chunks of 1, 15, 16 and 17 sit
        // around the 16-byte block size.
        Sealed whole = seal(mode, 0, plain);
        // Catches an encrypt that returns success but leaves the bytes as they were.
        EXPECT_NE(whole.data, plain) << mode;
        for (std::size_t chunk : { 1, 15, 16, 17 }) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", chunks of " << chunk);
            Sealed sealed = seal(mode, chunk, plain);
            EXPECT_EQ(sealed.data, whole.data);
            EXPECT_EQ(sealed.code, whole.code);
            EXPECT_EQ(sealed.verifier, whole.verifier);
            Code readerCode = open(mode, chunk, sealed);
            EXPECT_EQ(sealed.data, plain);
            // The reader's code, taken over the ciphertext as it decrypts, must equal the
            // writer's.
            EXPECT_EQ(readerCode, whole.code);
        }
    }
}

// The entry layout other tools read: keys, verifier and code come from the
// derived bytes in that order, and the keystream is AES of a little-endian
// block counter starting at 1. A round trip alone cannot catch a wrong
// counter or a swapped key, since both sides would share the mistake.
TEST_F(ZipAesTest, OutputFollowsTheWinZipConstruction)
{
    struct Case {
        std::uint32_t mode;
        std::size_t length;
    };
    // 0: an empty entry still carries a code; 4200 bytes: the counter's low
    // byte wraps and carries into the next.
    const Case cases[] = { { 1, 40 }, { 2, 40 }, { 3, 40 }, { 3, 0 }, { 1, 4200 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.length << " bytes");
        std::uint32_t keyLength = zipAesKeyLength(c.mode);
        std::vector<std::uint8_t> salt = saltFor(c.mode);
        // Derived bytes hold the encryption key, then the authentication key, then 2 verifier
        // bytes: for a 16-byte key that is 34 bytes.
        std::vector<std::uint8_t> derived(2 * keyLength + 2);
        // 1000 iterations; the library's output matches only if it derives with the same count.
        deriveKeyPbkdf2Sha1(password.data(), static_cast<std::uint32_t>(password.size()), salt.data(),
                            static_cast<std::uint32_t>(salt.size()), 1000, derived.data(),
                            static_cast<std::uint32_t>(derived.size()));

        AesEncryptSchedule schedule {};
        // The AES key is the first keyLength derived bytes.
        ASSERT_EQ(aesEncryptScheduleForLength(derived.data(), keyLength, schedule), AesOk);
        std::vector<std::uint8_t> data = makePlain(c.length);
        std::vector<std::uint8_t> expected = data;
        // One keystream block per 16 bytes: 40 bytes gives blocks 0 to 2, the last covering 8
        // bytes.
        for (std::size_t block = 0; block * 16 < expected.size(); ++block) {
            std::uint8_t counter[16] = {};
            // Writes block+1 little-endian until n runs out, and the rest stay zero. Block 255
            // gives counter 256, bytes 00 01; 4200 bytes need 263 blocks, so the low byte wraps.
            for (std::size_t n = block + 1, i = 0; n != 0; n >>= 8, ++i)
                counter[i] = static_cast<std::uint8_t>(n);
            std::uint8_t keystream[16];
            aesEncryptBlock(counter, keystream, schedule);
            // The bound stops the last partial block from writing past the end.
            for (std::size_t i = 0; i < 16 && block * 16 + i < expected.size(); ++i)
                expected[block * 16 + i] ^= keystream[i];
        }
        std::uint8_t expectedCode[ZipAesCodeLength];
        // The MAC key is the second keyLength bytes, taken over the ciphertext and kept to
        // ZipAesCodeLength bytes.
        hmacSha1Digest(derived.data() + keyLength, keyLength, expected.data(), expected.size(), expectedCode,
                       ZipAesCodeLength);

        Sealed sealed = seal(c.mode, 0, data);
        // Compared as hex so a mismatch prints readably.
        EXPECT_EQ(toHex(sealed.data), toHex(expected));
        // The verifier is the two bytes that follow both keys.
        EXPECT_EQ(toHex(sealed.verifier.data(), 2), toHex(derived.data() + 2 * keyLength, 2));
        EXPECT_EQ(toHex(sealed.code.data(), ZipAesCodeLength), toHex(expectedCode, ZipAesCodeLength));
    }
}

TEST_F(ZipAesTest, WrongPasswordIsCaughtByTheVerifierBeforeAnyDecryption)
{
    Sealed sealed = seal(3, 0, plain);
    std::vector<std::uint8_t> salt = saltFor(3);
    // Differs only in the case of the first letter, so the two derive different keys.
    std::vector<std::uint8_t> wrong = bytesOf("Correct horse battery staple");
    ZipAesContext context {};
    EXPECT_EQ(zipAesInitForReading(3, wrong.data(), static_cast<std::uint32_t>(wrong.size()), salt.data(),
                                   sealed.verifier.data(), context),
              ZipAesWrongPassword);
    std::vector<std::uint8_t> data = sealed.data;
    // After the refusal the context is not ready, and decrypt must leave the buffer unchanged,
    // which the next line checks.
    EXPECT_EQ(zipAesDecrypt(data.data(), static_cast<std::uint32_t>(data.size()), context), ZipAesNotReady);
    EXPECT_EQ(data, sealed.data);
}

TEST_F(ZipAesTest, AlteredCiphertextChangesTheCode)
{
    // First, middle and last byte, each in a fresh seal so a run holds one flipped bit.
    for (std::size_t position : { std::size_t { 0 }, plain.size() / 2, plain.size() - 1 }) {
        Sealed sealed = seal(2, 0, plain);
        sealed.data[position] ^= 0x01;
        // Read in chunks of 17 so the flipped byte is met across call boundaries.
        EXPECT_NE(open(2, 17, sealed), sealed.code) << position;
    }
}

TEST_F(ZipAesTest, PasswordLengthAndModeAreCheckedInThatOrder)
{
    struct Case {
        std::uint32_t mode;
        std::size_t passwordLength;
        int status;
    };
    // 128 passes and 129 fails. Mode 4 with 129 bytes reports the length, so length is checked
    // before mode; modes 0, 4 and the largest value are refused.
    const Case cases[] = {
        { 3, 128, ZipAesOk },
        { 1, 0, ZipAesOk },
        { 3, 129, ZipAesPasswordTooLong },
        { 4, 129, ZipAesPasswordTooLong },
        { 0, 10, ZipAesBadMode },
        { 4, 10, ZipAesBadMode },
        { 0xFFFFFFFF, 10, ZipAesBadMode },
    };
    // One 129-byte buffer serves every case; only the length passed changes.
    std::vector<std::uint8_t> longPassword(129, 'p');
    std::vector<std::uint8_t> salt(16, 0x11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", password of " << c.passwordLength);
        // Filled with 0xEE so a failed init that wrote the verifier would show.
        Verifier verifier { 0xEE, 0xEE };
        ZipAesContext context {};
        EXPECT_EQ(zipAesInit(c.mode, longPassword.data(), static_cast<std::uint32_t>(c.passwordLength), salt.data(),
                             verifier.data(), context),
                  c.status);
        if (c.status != ZipAesOk) {
            EXPECT_EQ(verifier, (Verifier { 0xEE, 0xEE }));
            EXPECT_TRUE(isAllZero(context));
        }
    }
}

// Nothing may come out unencrypted while the caller believes it encrypted:
// a context that is not set up refuses, and leaves the buffer alone.
TEST_F(ZipAesTest, ContextNotSetUpRefusesToWork)
{
    std::vector<std::uint8_t> salt = saltFor(3);
    std::vector<std::uint8_t> tooLong(129, 'p');
    Verifier verifier {};

    // Three unready contexts: one never set up, one whose later failed init undid an earlier
    // success, and one already finished.
    ZipAesContext neverStarted {};
    ZipAesContext failedRestart {};
    // Uses only the first 8 password bytes; any accepted length serves.
    ASSERT_EQ(zipAesInit(3, password.data(), 8, salt.data(), verifier.data(), failedRestart), ZipAesOk);
    ASSERT_EQ(zipAesInit(3, tooLong.data(), 129, salt.data(), verifier.data(), failedRestart), ZipAesPasswordTooLong);
    ZipAesContext finished {};
    ASSERT_EQ(zipAesInit(3, password.data(), 8, salt.data(), verifier.data(), finished), ZipAesOk);
    Code first {};
    ASSERT_EQ(zipAesFinish(first.data(), finished), static_cast<int>(ZipAesCodeLength));
    EXPECT_TRUE(isAllZero(finished)) << "finishing must wipe the keys";

    for (ZipAesContext* context : { &neverStarted, &failedRestart, &finished }) {
        std::vector<std::uint8_t> data = plain;
        EXPECT_EQ(zipAesEncrypt(data.data(), static_cast<std::uint32_t>(data.size()), *context), ZipAesNotReady);
        EXPECT_EQ(zipAesDecrypt(data.data(), static_cast<std::uint32_t>(data.size()), *context), ZipAesNotReady);
        EXPECT_EQ(zipAesCounterXor(data.data(), static_cast<std::uint32_t>(data.size()), *context), ZipAesNotReady);
        EXPECT_EQ(data, plain);
        // Only the first byte is 0xEE and the rest are zero; finish must return 0 and write none
        // of it.
        Code code { 0xEE };
        EXPECT_EQ(zipAesFinish(code.data(), *context), 0);
        EXPECT_EQ(code, (Code { 0xEE }));
    }
}

// An entry given up part way (a failed write, a reader closed early) ends
// its context without finishing it: no key stays behind.
TEST_F(ZipAesTest, EndWipesAContextGivenUpPartWay)
{
    std::vector<std::uint8_t> salt = saltFor(3);
    Verifier verifier {};
    ZipAesContext context {};
    ASSERT_EQ(zipAesInit(3, password.data(), static_cast<std::uint32_t>(password.size()), salt.data(),
                         verifier.data(), context),
              ZipAesOk);
    std::vector<std::uint8_t> data = plain;
    // Encrypting 40 bytes leaves the context mid-stream and holding keys, which the next line
    // confirms.
    ASSERT_EQ(zipAesEncrypt(data.data(), 40, context), ZipAesOk);
    ASSERT_FALSE(isAllZero(context));
    zipAesEnd(context);
    EXPECT_TRUE(isAllZero(context));
    EXPECT_EQ(zipAesEncrypt(data.data(), 40, context), ZipAesNotReady);

    std::vector<std::uint8_t> wrong = bytesOf("not the password");
    // A copy of the writer's verifier; a wrong password on an ended context must fail and leave it
    // zero.
    Verifier stored = verifier;
    EXPECT_EQ(zipAesInitForReading(3, wrong.data(), static_cast<std::uint32_t>(wrong.size()), salt.data(),
                                   stored.data(), context),
              ZipAesWrongPassword);
    EXPECT_TRUE(isAllZero(context));
}
