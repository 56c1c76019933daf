/*
 * Runs CBC by hand over single-block AES calls. encrypt pads the input, XORs each block with the
 * previous ciphertext block (zeros for the first) and encrypts it in place; decrypt reverses this,
 * checks the PKCS#7 padding and strips it. The key bytes and schedule sit in a Keyed holder whose
 * destructor wipes them on every return path. The string functions wrap these two with Base64 and
 * UTF-8 decoding.
 */
#include "base/settings/AESCrypt.h"

#include "base/text/Base64.h"
#include "base/text/StringEncoding.h"
#include "crypto/Aes.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <cstring>

namespace AESCrypt {

namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kKeyLength = 32;

// Wipes the key bytes and the schedule however the operation ends.
template <typename Schedule>
struct Keyed {
    // Zero-filled, so a key shorter than 32 bytes is padded with zeros, while the constructor cuts
    // a longer one at 32.
    std::uint8_t key[kKeyLength] = {};
    Schedule schedule{};

    explicit Keyed(std::string_view text)
    {
        std::copy_n(text.begin(), std::min(text.size(), kKeyLength), key);
    }
    ~Keyed()
    {
        platform::wipe(key, sizeof key);
        platform::wipe(&schedule, sizeof schedule);
    }
    Keyed(const Keyed&) = delete;
    Keyed& operator=(const Keyed&) = delete;
};

} // namespace

std::optional<std::vector<std::uint8_t>> encrypt(std::span<const std::uint8_t> bytes, std::string_view key)
{
    Keyed<AesEncryptSchedule> keyed(key);
    if (aesEncryptSchedule256(keyed.key, keyed.schedule) != AesOk)
        return std::nullopt;
    // Always 1 to 16: 20 bytes get 12 bytes of value 12, and 32 bytes get a whole block of 16s, so
    // decrypt can always read the count from the last byte.
    const std::size_t padding = kBlock - bytes.size() % kBlock;
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    out.insert(out.end(), padding, static_cast<std::uint8_t>(padding));
    // All zeros, so the first block is XORed with a zero IV.
    std::uint8_t chain[kBlock] = {};
    for (std::size_t at = 0; at < out.size(); at += kBlock) {
        for (std::size_t i = 0; i < kBlock; ++i)
            out[at + i] ^= chain[i];
        if (aesEncryptBlock(&out[at], &out[at], keyed.schedule) != AesOk)
            return std::nullopt;
        // The block now holds ciphertext and becomes the chain value for the next block.
        std::memcpy(chain, &out[at], kBlock);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decrypt(std::span<const std::uint8_t> bytes, std::string_view key)
{
    if (bytes.empty() || bytes.size() % kBlock != 0)
        return std::nullopt;
    Keyed<AesDecryptSchedule> keyed(key);
    if (aesDecryptSchedule256(keyed.key, keyed.schedule) != AesOk)
        return std::nullopt;
    std::vector<std::uint8_t> out(bytes.size());
    // Null for the first block, since XOR with the zero IV would change nothing.
    const std::uint8_t* chain = nullptr;
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        if (aesDecryptBlock(&bytes[at], &out[at], keyed.schedule) != AesOk) {
            platform::wipe(out);
            return std::nullopt;
        }
        if (chain)
            for (std::size_t i = 0; i < kBlock; ++i)
                out[at + i] ^= chain[i];
        // Points into the input, because `out` now holds plaintext and the next block needs this
        // block's ciphertext.
        chain = &bytes[at];
    }
    // The input was checked to be a positive multiple of 16, so `out` is not empty here.
    const std::uint8_t padding = out.back();
    const bool padded = padding >= 1 && padding <= kBlock &&
                        std::all_of(out.end() - padding, out.end(), [&](std::uint8_t b) { return b == padding; });
    if (!padded) {
        // Wiped so that no decrypted bytes remain in freed memory.
        platform::wipe(out);
        return std::nullopt;
    }
    out.resize(out.size() - padding);
    return out;
}

std::optional<std::string> encryptString(std::string_view text, std::string_view key)
{
    const auto sealed = encrypt({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, key);
    if (!sealed)
        return std::nullopt;
    return Base64::encode(*sealed);
}

std::optional<std::string> decryptString(std::string_view base64, std::string_view key)
{
    // Text that is not Base64 decodes to few or no bytes, and decrypt refuses them unless they
    // form a positive multiple of 16.
    const auto opened = decrypt(Base64::decode(base64), key);
    if (!opened)
        return std::nullopt;
    return StringEncoding::decode(*opened, StringEncoding::kUTF8StringEncoding);
}

} // namespace AESCrypt
