#pragma once
// SHA-1 over a caller-owned context, with the compression function exposed
// on its own for code that needs the raw 80-step mix (the salt pool).

#include <cstdint>

struct Sha1Context {
    // Bytes hashed so far, low word first.
    std::uint32_t count[2];
    std::uint32_t hash[5];
    // The 64 bytes being gathered; during compression, the message schedule.
    std::uint32_t messageBlock[16];
};

inline constexpr int Sha1DigestLength = 20;
inline constexpr int Sha1BlockLength = 64;

void sha1Start(Sha1Context& context);
void sha1Update(const std::uint8_t* data, std::uint64_t length, Sha1Context& context);
// Pads, compresses the last block and writes the 20-byte digest. The context
// must be started again before it is used for another message.
void sha1Finish(std::uint8_t* digest, Sha1Context& context);
void sha1Digest(std::uint8_t* digest, const std::uint8_t* data, std::uint64_t length);

// One compression of messageBlock into hash. The words are taken exactly as
// they stand (no byte-order conversion), and messageBlock is overwritten as
// the rolling 16-word schedule.
void sha1Compress(Sha1Context& context);
