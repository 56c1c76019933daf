/*
 * Derives keyLength bytes from a password and salt by PBKDF2 with HMAC-SHA1, producing output in
 * 20-byte blocks numbered from 1. Each block is the XOR of a chain of HMACs: the first is over the
 * salt and the big-endian block index, and each later one is over the previous HMAC. Every HMAC is
 * built from copied hash states instead of being rekeyed, and all intermediate buffers and states
 * are wiped at the end.
 */
#include "crypto/Pbkdf2.h"

#include "crypto/HmacSha1.h"
#include "platform/Wipe.h"

#include <cstring>

void deriveKeyPbkdf2Sha1(const std::uint8_t* password, std::uint32_t passwordLength, const std::uint8_t* salt,
                         std::uint32_t saltLength, std::uint32_t iterations, std::uint8_t* key,
                         std::uint32_t keyLength)
{
    // The hash states after the inner and the outer pad are prepared once:
    // every iteration is then two compressions instead of four.
    HmacSha1Context keyed;
    hmacSha1Begin(keyed);
    hmacSha1AddKey(password, passwordLength, keyed);
    Sha1Context inner, outer;
    hmacSha1PadStates(keyed, inner, outer);
    // The salt is hashed once after the inner pad; each block copies this state and adds only its
    // index.
    Sha1Context salted = inner;
    sha1Update(salt, saltLength, salted);

    std::uint8_t previous[Sha1DigestLength];
    std::uint8_t innerDigest[Sha1DigestLength];
    std::uint8_t block[Sha1DigestLength];
    Sha1Context work;
    // Completes one HMAC by finishing the inner hash and hashing it after the outer pad, leaving
    // the result in previous for the next link.
    auto finishMac = [&](Sha1Context& innerWork) {
        sha1Finish(innerDigest, innerWork);
        work = outer;
        sha1Update(innerDigest, sizeof innerDigest, work);
        sha1Finish(previous, work);
    };
    for (std::uint32_t index = 1, done = 0; done < keyLength; ++index) {
        const std::uint8_t indexBytes[4] = { static_cast<std::uint8_t>(index >> 24),
                                             static_cast<std::uint8_t>(index >> 16),
                                             static_cast<std::uint8_t>(index >> 8),
                                             static_cast<std::uint8_t>(index) };
        work = salted;
        sha1Update(indexBytes, sizeof indexBytes, work);
        finishMac(work);
        std::memcpy(block, previous, sizeof block);
        // Starting at 2 means iterations 0 and 1 both give just the first HMAC.
        for (std::uint32_t round = 2; round <= iterations; ++round) {
            work = inner;
            sha1Update(previous, sizeof previous, work);
            finishMac(work);
            for (int i = 0; i < Sha1DigestLength; ++i)
                block[i] ^= previous[i];
        }
        // For example, keyLength 32 takes 20 bytes from block 1 and 12 from block 2, and the other
        // 8 bytes of block 2 are dropped.
        std::uint32_t take = keyLength - done < Sha1DigestLength ? keyLength - done : Sha1DigestLength;
        std::memcpy(key + done, block, take);
        done += take;
    }
    platform::wipe(innerDigest, sizeof innerDigest);
    platform::wipe(&inner, sizeof inner);
    platform::wipe(&outer, sizeof outer);
    platform::wipe(previous, sizeof previous);
    platform::wipe(block, sizeof block);
    platform::wipe(&keyed, sizeof keyed);
    platform::wipe(&salted, sizeof salted);
    platform::wipe(&work, sizeof work);
}
