#pragma once
// HMAC-SHA1 (RFC 2104) over a caller-owned context, fed in pieces.
//
// The context is first in the keying state: key bytes may arrive in any
// number of pieces. The first data (or the finish, for a message without
// data) closes the key and moves the context into the data state, where no
// more key bytes are accepted.

#include "crypto/Sha1.h"

#include <cstdint>

struct HmacSha1Context {
    // The key, zero-padded; once data has begun, the inner and then the
    // outer pad.
    std::uint8_t keyBlock[64];
    Sha1Context sha1;
    // Key bytes received so far, or HmacSha1DataBegun.
    std::uint64_t keyLength;
};

inline constexpr std::uint64_t HmacSha1DataBegun = 0xFFFFFFFF;
inline constexpr int HmacSha1Ok = 0;
inline constexpr int HmacSha1KeyAfterData = -1;

void hmacSha1Begin(HmacSha1Context& context);
// HmacSha1Ok, or HmacSha1KeyAfterData (context unchanged) once data has begun.
int hmacSha1AddKey(const std::uint8_t* key, std::uint64_t length, HmacSha1Context& context);
void hmacSha1AddData(const std::uint8_t* data, std::uint64_t length, HmacSha1Context& context);
// Writes the first macLength bytes of the 20-byte value (all 20 when more
// are asked for), then wipes the context, which holds the key pads.
void hmacSha1Finish(std::uint8_t* mac, std::uint32_t macLength, HmacSha1Context& context);
// For many MACs under one key (key stretching): closes the key when needed
// and gives the hash states right after the inner and the outer pad. A MAC
// is then: inner state + data -> inner digest; outer state + inner digest.
void hmacSha1PadStates(HmacSha1Context& context, Sha1Context& inner, Sha1Context& outer);
void hmacSha1Digest(const std::uint8_t* key, std::uint64_t keyLength, const std::uint8_t* data,
                    std::uint64_t dataLength, std::uint8_t* mac, std::uint32_t macLength);
