#pragma once
// Random salt for encrypted entries: bytes from an entropy source, stirred
// through a 260-byte pool with the SHA-1 compression function so that the
// salt never exposes the source's raw output.
//
// A pool lives for one salt: saltPoolInit, saltPoolRead, saltPoolEnd. An
// entropy source that fails or delivers nothing makes the call fail with
// SaltPoolNoEntropy; it is never retried without end.

#include <cstddef>
#include <cstdint>

// Fills buffer with up to length bytes and answers how many it delivered;
// 0 means it could deliver nothing.
using EntropySource = std::size_t (*)(std::uint8_t* buffer, std::size_t length);

// 256 raised to the next multiple of the 20-byte SHA-1 digest.
inline constexpr std::size_t SaltPoolSize = 260;

struct SaltPoolContext {
    std::uint8_t pool[SaltPoolSize];
    std::uint8_t output[SaltPoolSize];
    // Bytes of output already handed out.
    std::uint32_t outputUsed;
    EntropySource entropySource;
};

inline constexpr int SaltPoolOk = 0;
// The entropy source failed, or the pool was never (successfully) primed.
inline constexpr int SaltPoolNoEntropy = -106;

// Clears the context and primes the pool from the source. On failure the
// context is left zeroed, and reading from it fails.
int saltPoolInit(EntropySource source, SaltPoolContext& context);
// Copies length random bytes to out. On failure the context is zeroed and
// out must not be used.
int saltPoolRead(std::uint8_t* out, std::size_t length, SaltPoolContext& context);
// Wipes the whole context.
void saltPoolEnd(SaltPoolContext& context);

// The system's entropy source, getrandom(2): answers the number of bytes
// delivered, 0 when the kernel gives none.
std::size_t readRandomDevice(std::uint8_t* buffer, std::size_t length);
