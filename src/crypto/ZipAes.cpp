/*
 * Implements WinZip-AES for one entry. A single PBKDF2-SHA1 derivation yields the AES key, the
 * HMAC key and the two-byte verifier. After that, bytes pass through a little-endian counter-mode
 * keystream, and an HMAC-SHA1 runs over the ciphertext. The mode field doubles as the readiness
 * flag: initialisation sets it last and every wipe zeroes it, so the counter, encrypt, decrypt and
 * finish calls refuse any context that was never set up, failed or finished. The keystream
 * position lives in keystreamUsed and counterBlock, so successive calls continue one stream.
 */
#include "crypto/ZipAes.h"

#include "crypto/Pbkdf2.h"
#include "platform/Wipe.h"

#include <cstring>

namespace {

constexpr std::uint32_t BlockLength = 16;
// Sized for the largest case, mode 3: two 32-byte keys plus the 2-byte verifier give 66 bytes,
// while mode 1 uses only 34 of them.
constexpr std::uint32_t MaxDerivedLength = 2 * 32 + 2;

bool isReady(const ZipAesContext& context)
{
    // The mode is set only after the keys are in place and is zeroed by any wipe, so a value from
    // 1 to 3 means the keys are usable.
    return context.mode >= 1 && context.mode <= 3;
}

void wipe(ZipAesContext& context)
{
    platform::wipe(&context, sizeof context);
}

// Adds one to the 16-byte counter, low byte first; the carry moves up only while a byte wraps to
// zero, so ff 00 … becomes 00 01 ….
void incrementCounter(std::uint8_t* counter)
{
    for (std::uint32_t i = 0; i < BlockLength; ++i) {
        if (++counter[i] != 0)
            break;
    }
}

// Ors together every byte difference rather than stopping at the first mismatch, so the time taken
// does not depend on where the inputs differ.
bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t length)
{
    std::uint8_t difference = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

} // namespace

int zipAesInit(std::uint32_t mode, const std::uint8_t* password, std::uint32_t passwordLength,
               const std::uint8_t* salt, std::uint8_t* verifier, ZipAesContext& context)
{
    // Whatever the context held before is gone either way: a failed start
    // must not leave an older entry's keys ready to be used.
    wipe(context);
    if (passwordLength > ZipAesMaxPasswordLength)
        return ZipAesPasswordTooLong;
    std::uint32_t keyLength = zipAesKeyLength(mode);
    if (keyLength == 0)
        return ZipAesBadMode;

    // Derived bytes: the AES key, the HMAC key, the verifier.
    std::uint8_t derived[MaxDerivedLength];
    std::uint32_t derivedLength = 2 * keyLength + ZipAesVerifierLength;
    deriveKeyPbkdf2Sha1(password, passwordLength, salt, zipAesSaltLength(mode), ZipAesIterations, derived,
                        derivedLength);

    // Marks the keystream block as used up, so the first byte processed increments the zeroed
    // counter to 1 and computes a fresh block; the first keystream block therefore uses counter
    // value 1.
    context.keystreamUsed = BlockLength;
    aesEncryptScheduleForLength(derived, keyLength, context.aesSchedule);
    hmacSha1Begin(context.hmac);
    hmacSha1AddKey(derived + keyLength, keyLength, context.hmac);
    context.passwordLength = passwordLength;
    context.mode = mode;
    std::memcpy(verifier, derived + 2 * keyLength, ZipAesVerifierLength);
    // The whole 66-byte buffer is wiped, which also covers the unused tail in shorter modes.
    platform::wipe(derived, sizeof derived);
    return ZipAesOk;
}

int zipAesInitForReading(std::uint32_t mode, const std::uint8_t* password, std::uint32_t passwordLength,
                         const std::uint8_t* salt, const std::uint8_t* storedVerifier, ZipAesContext& context)
{
    std::uint8_t computed[ZipAesVerifierLength];
    int status = zipAesInit(mode, password, passwordLength, salt, computed, context);
    if (status != ZipAesOk)
        return status;
    bool matches = sameBytes(computed, storedVerifier, ZipAesVerifierLength);
    platform::wipe(computed, sizeof computed);
    if (!matches) {
        // A wrong password leaves no keys behind, so later encrypt or decrypt calls on this
        // context answer ZipAesNotReady.
        wipe(context);
        return ZipAesWrongPassword;
    }
    return ZipAesOk;
}

int zipAesCounterXor(std::uint8_t* data, std::uint32_t length, ZipAesContext& context)
{
    if (!isReady(context))
        return ZipAesNotReady;
    for (std::uint32_t i = 0; i < length; ++i) {
        // Because keystreamUsed carries over between calls, a buffer that ends mid-block resumes
        // at the same keystream byte next time.
        if (context.keystreamUsed == BlockLength) {
            incrementCounter(context.counterBlock);
            if (aesEncryptBlock(context.counterBlock, context.keystreamBlock, context.aesSchedule) != AesOk)
                return ZipAesNotReady;
            context.keystreamUsed = 0;
        }
        data[i] ^= context.keystreamBlock[context.keystreamUsed++];
    }
    return ZipAesOk;
}

int zipAesEncrypt(std::uint8_t* data, std::uint32_t length, ZipAesContext& context)
{
    int status = zipAesCounterXor(data, length, context);
    if (status != ZipAesOk)
        return status;
    hmacSha1AddData(data, length, context.hmac);
    return ZipAesOk;
}

int zipAesDecrypt(std::uint8_t* data, std::uint32_t length, ZipAesContext& context)
{
    if (!isReady(context))
        return ZipAesNotReady;
    // The code must cover ciphertext, so the bytes are added before the XOR turns them into
    // plaintext, the reverse of the order in zipAesEncrypt.
    hmacSha1AddData(data, length, context.hmac);
    return zipAesCounterXor(data, length, context);
}

int zipAesFinish(std::uint8_t* code, ZipAesContext& context)
{
    if (!isReady(context))
        return 0;
    // The HMAC-SHA1 result is cut to its first 10 bytes.
    hmacSha1Finish(code, ZipAesCodeLength, context.hmac);
    wipe(context);
    return static_cast<int>(ZipAesCodeLength);
}

void zipAesEnd(ZipAesContext& context)
{
    wipe(context);
}
