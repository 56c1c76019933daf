/*
 * Draws a fresh salt from a salt pool seeded by the system's random device, then derives the
 * password verifier and keys from password and salt.
 */
#include "Archive/zip/ZipAesKeys.h"

#include "crypto/SaltPool.h"

namespace zipcontainer {

bool makeZipAesKeys(const std::string& password, ZipAesKeys& keys)
{
    SaltPoolContext pool;
    const bool salted = saltPoolInit(readRandomDevice, pool) == SaltPoolOk &&
                        saltPoolRead(keys.salt, sizeof keys.salt, pool) == SaltPoolOk;
    // The pool is ended whether seeding or reading failed, and no keys are derived after a
    // failure.
    saltPoolEnd(pool);
    return salted && zipAesInit(ZipAesStrength, reinterpret_cast<const std::uint8_t*>(password.data()),
                                static_cast<std::uint32_t>(password.size()), keys.salt, keys.verifier,
                                keys.context) == ZipAesOk;
}

} // namespace zipcontainer
