#pragma once
// PBKDF2 key derivation (RFC 2898) with HMAC-SHA1 as the pseudo-random
// function.

#include <cstdint>

// Writes keyLength derived bytes to key. An iteration count of 0 is taken as
// 1: every output block is at least the first HMAC of its index.
void deriveKeyPbkdf2Sha1(const std::uint8_t* password, std::uint32_t passwordLength, const std::uint8_t* salt,
                         std::uint32_t saltLength, std::uint32_t iterations, std::uint8_t* key,
                         std::uint32_t keyLength);
