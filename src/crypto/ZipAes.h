#pragma once
// WinZip-AES entry encryption: key derivation from the password and salt,
// AES in the WinZip counter mode, and the 10-byte authentication code over
// the encrypted data (encrypt-then-MAC).
//
// One context per entry. Writing: zipAesInit (store the salt and verifier in
// front of the data), zipAesEncrypt for every buffer, zipAesFinish (append
// the code). Reading: zipAesInitForReading with the stored salt and verifier,
// zipAesDecrypt for every buffer, zipAesFinish and compare with the stored
// code. Buffers may be cut anywhere: the keystream position carries over.
//
// zipAesFinish wipes the keys from the context. A context that was never
// initialised (value-initialise it: ZipAesContext context {}), whose
// initialisation failed, or that has finished refuses to encrypt or decrypt,
// so no buffer can pass through unencrypted by mistake.

#include "crypto/Aes.h"
#include "crypto/HmacSha1.h"

#include <cstdint>

struct ZipAesContext {
    // The block counter, little-endian; zero after initialisation.
    std::uint8_t counterBlock[16];
    std::uint8_t keystreamBlock[16];
    AesEncryptSchedule aesSchedule;
    HmacSha1Context hmac;
    // Bytes of keystreamBlock already used; 16 means a new block is due.
    std::uint32_t keystreamUsed;
    std::uint32_t passwordLength;
    // The strength: 1 (AES-128), 2 (AES-192) or 3 (AES-256); 0 when the
    // context is not set up.
    std::uint32_t mode;
};

inline constexpr int ZipAesOk = 0;
// The context is not set up: never initialised, failed, or finished.
inline constexpr int ZipAesNotReady = 1;
inline constexpr int ZipAesPasswordTooLong = -100;
inline constexpr int ZipAesBadMode = -101;
// The stored password verifier differs from the one the password gives.
inline constexpr int ZipAesWrongPassword = -102;

inline constexpr std::uint32_t ZipAesMaxPasswordLength = 128;
inline constexpr std::uint32_t ZipAesVerifierLength = 2;
inline constexpr std::uint32_t ZipAesCodeLength = 10;
inline constexpr std::uint32_t ZipAesIterations = 1000;

// AES key bytes of a strength mode: 16, 24 or 32; 0 for any other mode.
constexpr std::uint32_t zipAesKeyLength(std::uint32_t mode)
{
    return mode >= 1 && mode <= 3 ? 8 * mode + 8 : 0;
}

// Salt bytes of a strength mode: 8, 12 or 16; 0 for any other mode.
constexpr std::uint32_t zipAesSaltLength(std::uint32_t mode)
{
    return mode >= 1 && mode <= 3 ? 4 * mode + 4 : 0;
}

// Derives the keys from the password and salt (zipAesSaltLength(mode)
// bytes), sets up the context and writes the 2-byte verifier. Checks in this
// order: ZipAesPasswordTooLong (over 128 bytes), ZipAesBadMode (not 1 to 3);
// on failure the verifier is not written and the context is left not set up.
int zipAesInit(std::uint32_t mode, const std::uint8_t* password, std::uint32_t passwordLength,
               const std::uint8_t* salt, std::uint8_t* verifier, ZipAesContext& context);
// zipAesInit for an entry being read: compares the verifier stored in the
// entry with the computed one and answers ZipAesWrongPassword (context left
// not set up) when they differ.
int zipAesInitForReading(std::uint32_t mode, const std::uint8_t* password, std::uint32_t passwordLength,
                         const std::uint8_t* salt, const std::uint8_t* storedVerifier, ZipAesContext& context);

// Encrypts in place, then adds the encrypted bytes to the code.
// ZipAesOk, or ZipAesNotReady with data and context untouched.
int zipAesEncrypt(std::uint8_t* data, std::uint32_t length, ZipAesContext& context);
// Adds the encrypted bytes to the code, then decrypts in place.
int zipAesDecrypt(std::uint8_t* data, std::uint32_t length, ZipAesContext& context);
// The counter-mode step both directions share.
int zipAesCounterXor(std::uint8_t* data, std::uint32_t length, ZipAesContext& context);

// Writes the 10-byte authentication code, wipes the context and answers 10;
// answers 0 without writing when the context is not set up.
int zipAesFinish(std::uint8_t* code, ZipAesContext& context);
// Wipes the context, finished or not: for an entry given up part way.
void zipAesEnd(ZipAesContext& context);
