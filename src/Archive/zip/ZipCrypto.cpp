/*
 * Decrypts entries under the traditional zip encryption: three 32-bit keys start from fixed values
 * and take in each password byte, then each data byte is XORed with a keystream byte drawn from
 * the third key. The decrypted byte is fed back into the keys. acceptHeader has to run first on
 * the entry's encryption header, since that header advances the keys for the data after it.
 */
#include "Archive/zip/ZipCrypto.h"

#include "Archive/zip/ZipFormat.h"
#include "platform/Wipe.h"

#include <zlib.h>

namespace zipcontainer {

namespace {

// One step of the CRC-32 register, without the inversions crc32() adds.
std::uint32_t crcStep(std::uint32_t crc, std::uint8_t byte)
{
    static const z_crc_t* table = get_crc_table();
    return static_cast<std::uint32_t>(table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

} // namespace

ZipCrypto::ZipCrypto(std::string_view password) : keys_ { 0x12345678, 0x23456789, 0x34567890 }
{
    for (char c : password)
        updateKeys(static_cast<std::uint8_t>(c));
}

ZipCrypto::~ZipCrypto()
{
    platform::wipe(keys_, sizeof keys_);
}

void ZipCrypto::updateKeys(std::uint8_t plain)
{
    keys_[0] = crcStep(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
    keys_[2] = crcStep(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

std::uint8_t ZipCrypto::keystreamByte() const
{
    std::uint32_t temp = (keys_[2] & 0xFFFF) | 2;
    return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
}

void ZipCrypto::decrypt(std::uint8_t* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        data[i] ^= keystreamByte();
        // The plaintext is fed back, so the bytes must be decrypted in stream order.
        updateKeys(data[i]);
    }
}

bool ZipCrypto::acceptHeader(std::uint8_t* header, std::uint8_t checkByte)
{
    decrypt(header, ZipFormat::TraditionalHeaderSize);
    // Only one byte is checked, so a wrong password still passes about once in 256 tries.
    return header[ZipFormat::TraditionalHeaderSize - 1] == checkByte;
}

} // namespace zipcontainer
