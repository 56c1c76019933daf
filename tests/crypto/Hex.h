/*
 * Used by the crypto tests to compare results with vectors. fromHex and toHex convert in both
 * directions with lowercase output, and bytesOf copies text byte for byte.
 */
#pragma once
// Hex text <-> bytes for writing published test vectors as they are printed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cryptotest {

inline std::vector<std::uint8_t> fromHex(std::string_view hex)
{
    // Setting bit 0x20 folds 'A'-'F' onto 'a'-'f', so both 'B' and 'b' give 11. The input is
    // expected to hold only hex digits.
    auto nibble = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9')
            return static_cast<std::uint8_t>(c - '0');
        return static_cast<std::uint8_t>((c | 0x20) - 'a' + 10);
    };
    std::vector<std::uint8_t> bytes;
    // Pairs are read only while two characters remain, so an odd trailing digit is dropped. For
    // example, "abc" yields the single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return bytes;
}

inline std::string toHex(const std::uint8_t* bytes, std::size_t length)
{
    // The high nibble is written first, in lowercase, matching how the vectors are written.
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 15]);
    }
    return hex;
}

inline std::string toHex(const std::vector<std::uint8_t>& bytes)
{
    return toHex(bytes.data(), bytes.size());
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    // Takes the view's full size, so embedded zero bytes, as in std::string("sa\0lt", 5), are
    // kept.
    return { text.begin(), text.end() };
}

} // namespace cryptotest
