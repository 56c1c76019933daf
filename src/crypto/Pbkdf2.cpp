#include "crypto/Pbkdf2.h"

#include "crypto/HmacSha1.h"

#include <cstring>
#include <string.h>

void deriveKeyPbkdf2Sha1(const std::uint8_t* password, std::uint32_t passwordLength, const std::uint8_t* salt,
                         std::uint32_t saltLength, std::uint32_t iterations, std::uint8_t* key,
                         std::uint32_t keyLength)
{
    // The keyed HMAC (its key already closed into the inner pad) and the one
    // that has also absorbed the salt are prepared once; every block and
    // iteration starts from a copy instead of rehashing password and salt.
    HmacSha1Context keyed;
    hmacSha1Begin(keyed);
    hmacSha1AddKey(password, passwordLength, keyed);
    hmacSha1AddData(nullptr, 0, keyed);
    HmacSha1Context salted = keyed;
    hmacSha1AddData(salt, saltLength, salted);

    std::uint8_t previous[Sha1DigestLength];
    std::uint8_t block[Sha1DigestLength];
    HmacSha1Context work;
    for (std::uint32_t index = 1, done = 0; done < keyLength; ++index) {
        const std::uint8_t indexBytes[4] = { static_cast<std::uint8_t>(index >> 24),
                                             static_cast<std::uint8_t>(index >> 16),
                                             static_cast<std::uint8_t>(index >> 8),
                                             static_cast<std::uint8_t>(index) };
        work = salted;
        hmacSha1AddData(indexBytes, sizeof indexBytes, work);
        hmacSha1Finish(previous, sizeof previous, work);
        std::memcpy(block, previous, sizeof block);
        for (std::uint32_t round = 2; round <= iterations; ++round) {
            work = keyed;
            hmacSha1AddData(previous, sizeof previous, work);
            hmacSha1Finish(previous, sizeof previous, work);
            for (int i = 0; i < Sha1DigestLength; ++i)
                block[i] ^= previous[i];
        }
        std::uint32_t take = keyLength - done < Sha1DigestLength ? keyLength - done : Sha1DigestLength;
        std::memcpy(key + done, block, take);
        done += take;
    }
    explicit_bzero(previous, sizeof previous);
    explicit_bzero(block, sizeof block);
    explicit_bzero(&keyed, sizeof keyed);
    explicit_bzero(&salted, sizeof salted);
    explicit_bzero(&work, sizeof work);
}
