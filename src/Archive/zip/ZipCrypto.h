#pragma once
// The traditional PKWARE stream cipher: three 32-bit keys stirred by the
// password and then by every plain byte. Weak by today's measure; read so
// that old archives open, never written.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zipcontainer {

class ZipCrypto {
public:
    explicit ZipCrypto(std::string_view password);
    ~ZipCrypto();

    void decrypt(std::uint8_t* data, std::size_t length);

    // Decrypts the 12-byte header in front of the data and answers whether
    // its last byte matches the check byte: the high byte of the CRC, or of
    // the DOS time for an entry whose sizes follow in a data descriptor.
    bool acceptHeader(std::uint8_t* header, std::uint8_t checkByte);

private:
    void updateKeys(std::uint8_t plain);
    std::uint8_t keystreamByte() const;

    std::uint32_t keys_[3];
};

} // namespace zipcontainer
