#pragma once
// The start of a WinZip-AES (AES-256) entry: a fresh random salt, the
// password verifier, and the keys the two give. Deriving the keys is the
// costly part of encrypting a small entry, so it can be done apart from the
// writing, on another thread, and handed to the writer.

#include "crypto/ZipAes.h"

#include <cstdint>
#include <string>

namespace zipcontainer {

inline constexpr std::uint32_t ZipAesStrength = 3;

struct ZipAesKeys {
    ZipAesKeys() = default;
    ZipAesKeys(const ZipAesKeys&) = delete;
    ZipAesKeys& operator=(const ZipAesKeys&) = delete;
    // The keys go with their holder.
    ~ZipAesKeys() { zipAesEnd(context); }

    std::uint8_t salt[zipAesSaltLength(ZipAesStrength)] {};
    std::uint8_t verifier[ZipAesVerifierLength] {};
    ZipAesContext context {};
};

// False when the system gives no random bytes or the password is refused;
// keys is then not set up.
[[nodiscard]] bool makeZipAesKeys(const std::string& password, ZipAesKeys& keys);

} // namespace zipcontainer
