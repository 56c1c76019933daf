#pragma once
// Tests and texts over a byte buffer: affixes and hexadecimal digits.

#include <cstdint>
#include <span>
#include <string>

namespace DataExtension {

// False for an empty affix or one longer than the data.
bool hasPrefixBytes(std::span<const std::uint8_t> data, std::span<const std::uint8_t> prefix);
bool hasSuffixBytes(std::span<const std::uint8_t> data, std::span<const std::uint8_t> suffix);

// Two digits per byte, in order: upper case ("0AFF"), then lower case ("0aff").
std::string stringWithHexBytes(std::span<const std::uint8_t> data);
std::string stringWithHexBytes2(std::span<const std::uint8_t> data);

} // namespace DataExtension
