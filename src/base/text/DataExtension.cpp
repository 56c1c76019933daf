/*
 * Helpers that compare byte buffers with a leading or trailing run of bytes and write bytes as
 * hexadecimal text. Both hex functions share one loop and differ only in the digit table they pass
 * in, which sets the case.
 */
#include "base/text/DataExtension.h"

#include <algorithm>
#include <string_view>

namespace DataExtension {

namespace {

// Each byte takes two characters, so the text is reserved at twice the data size. The high half of
// the byte comes first, so 0xAF with the upper table gives "AF".
std::string hexDigits(std::span<const std::uint8_t> data, std::string_view digits)
{
    std::string text;
    text.reserve(data.size() * 2);
    for (std::uint8_t byte : data) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace

bool hasPrefixBytes(std::span<const std::uint8_t> data, std::span<const std::uint8_t> prefix)
{
    return !prefix.empty() && prefix.size() <= data.size() &&
           std::equal(prefix.begin(), prefix.end(), data.begin());
}

bool hasSuffixBytes(std::span<const std::uint8_t> data, std::span<const std::uint8_t> suffix)
{
    // The suffix is compared against the last suffix.size() bytes. The length check before it
    // keeps that start from falling before data.begin().
    return !suffix.empty() && suffix.size() <= data.size() &&
           std::equal(suffix.begin(), suffix.end(), data.end() - static_cast<std::ptrdiff_t>(suffix.size()));
}

std::string stringWithHexBytes(std::span<const std::uint8_t> data)
{
    return hexDigits(data, "0123456789ABCDEF");
}

std::string stringWithHexBytes2(std::span<const std::uint8_t> data)
{
    return hexDigits(data, "0123456789abcdef");
}

} // namespace DataExtension
