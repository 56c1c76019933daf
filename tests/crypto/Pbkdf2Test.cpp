/*
 * Checks deriveKeyPbkdf2Sha1 against published vectors. It takes a password, a salt, an iteration
 * count and an output buffer with its length. The test also checks that a shorter output is the
 * prefix of a longer one and that nothing is written past the requested length.
 */
#include "crypto/Pbkdf2.h"

#include "crypto/Hex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using cryptotest::bytesOf;
using cryptotest::toHex;

namespace {

// Password and salt are std::string so that the case with embedded zero bytes keeps its full
// length.
struct DerivationCase {
    std::string password;
    std::string salt;
    std::uint32_t iterations;
    const char* key;
};

// RFC 6070 (all but the 16777216-iteration case), and the RFC 3962 cases
// whose passwords fill and overflow one HMAC block.
const std::vector<DerivationCase>& derivationCases()
{
    static const std::vector<DerivationCase> cases = {
        { "password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6" },
        { "password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066" },
        { "password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633" },
        { "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
          "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038" },
        { std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3" },
        { std::string(64, 'X'), "pass phrase equals block size", 1200,
          "139c30c0966bc32ba55fdbf212530ac9c5ec59f1a452f5cc9ad940fea0598ed1" },
        { std::string(65, 'X'), "pass phrase exceeds block size", 1200,
          "9ccad6d468770cd51b10e6a68721be611a8b4d282601db3b36be9246915ec82a" },
    };
    return cases;
}

} // namespace

TEST(Pbkdf2, PublishedVectorsHold)
{
    for (const DerivationCase& c : derivationCases()) {
        std::vector<std::uint8_t> password = bytesOf(c.password);
        std::vector<std::uint8_t> salt = bytesOf(c.salt);
        // The output length comes from the expected hex: 40 digits give 20 bytes, 50 give 25, 32
        // give 16 and 64 give 32. Lengths that are not a multiple of 20 are therefore covered.
        std::vector<std::uint8_t> key(std::string(c.key).size() / 2);
        deriveKeyPbkdf2Sha1(password.data(), static_cast<std::uint32_t>(password.size()), salt.data(),
                            static_cast<std::uint32_t>(salt.size()), c.iterations, key.data(),
                            static_cast<std::uint32_t>(key.size()));
        EXPECT_EQ(toHex(key), c.key) << c.salt << " x" << c.iterations;
    }
}

// Shorter outputs are prefixes of longer ones, also when the cut falls inside
// a 20-byte block; nothing past the requested length is written.
TEST(Pbkdf2, OutputLengthCutsThePrefix)
{
    std::vector<std::uint8_t> password = bytesOf("password");
    std::vector<std::uint8_t> salt = bytesOf("salt");
    // 66 bytes span four 20-byte blocks, the last cut to 6. They are the reference for every
    // prefix below.
    std::vector<std::uint8_t> full(66);
    deriveKeyPbkdf2Sha1(password.data(), 8, salt.data(), 4, 2, full.data(), 66);
    // 1 and 19 cut inside the first block, 20 lands on its end, and 21, 34 and 50 cut inside later
    // blocks.
    for (std::uint32_t length : { 0u, 1u, 19u, 20u, 21u, 34u, 50u }) {
        std::vector<std::uint8_t> key(70, 0xEE);
        deriveKeyPbkdf2Sha1(password.data(), 8, salt.data(), 4, 2, key.data(), length);
        EXPECT_EQ(toHex(key.data(), length), toHex(full.data(), length)) << length;
        // The 70-byte buffer is longer than the largest length, so key[length] is always in range.
        // Only that first byte past the output is checked.
        EXPECT_EQ(key[length], 0xEE) << length;
    }
}
