#pragma once
// AES-256 in CBC mode with PKCS#7 padding and an all-zero IV, keyed directly
// by a text (its UTF-8 bytes, the first 32, zero-filled when shorter: no key
// derivation). With a fixed key and IV, equal inputs give equal outputs: this
// hides settings from a casual look, it does not protect them from anyone
// who holds the program.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace AESCrypt {

// The padded ciphertext: the input rounded up to the next multiple of 16
// bytes, a whole block more when it already is one.
std::optional<std::vector<std::uint8_t>> encrypt(std::span<const std::uint8_t> bytes, std::string_view key);
// The plaintext; nullopt unless the input is a positive multiple of 16 bytes
// whose last block ends in valid padding.
std::optional<std::vector<std::uint8_t>> decrypt(std::span<const std::uint8_t> bytes, std::string_view key);

// The text's bytes encrypted, as one line of Base64.
std::optional<std::string> encryptString(std::string_view text, std::string_view key);
// Base64 text decrypted; nullopt when it does not decrypt or the result is
// not UTF-8.
std::optional<std::string> decryptString(std::string_view base64, std::string_view key);

} // namespace AESCrypt
