/*
 * Reads fixed-size little-endian numbers, raw byte runs and zero-terminated texts out of a buffer
 * at a byte offset. Every read goes through slice or terminated, which answer an empty span when
 * the request does not fit. An empty span then turns into 0, an empty vector or an empty string
 * rather than an error. Texts are decoded through StringEncoding, and the trimmed variant runs the
 * decoded text through StringExtension::trim.
 */
#include "base/text/DataUtil.h"

#include "base/text/StringEncoding.h"
#include "base/text/StringExtension.h"

#include <algorithm>

namespace DataUtil {

namespace {

// The requested bytes, or an empty span when any of them lies outside.
std::span<const std::uint8_t> slice(std::span<const std::uint8_t> data, std::uint32_t offset, std::size_t length)
{
    // offset is compared with the size first, so data.size() - offset cannot wrap around. A zero
    // length at offset == size is allowed and gives an empty span.
    if (offset > data.size() || length > data.size() - offset)
        return {};
    return data.subspan(offset, length);
}

std::uint64_t readLittleEndian(std::span<const std::uint8_t> data, std::uint32_t offset, std::size_t length)
{
    const auto bytes = slice(data, offset, length);
    std::uint64_t value = 0;
    // The bytes are walked from the last down to the first, each shifted in below the earlier
    // ones. For example, {0x34, 0x12} gives 0x12, then 0x1234. An empty slice leaves the value at
    // 0.
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

// The bytes from the offset up to the zero that ends them; empty when the
// zero is missing.
std::span<const std::uint8_t> terminated(std::span<const std::uint8_t> data, std::uint32_t offset)
{
    // No bytes remain at or past the end, so there is no text to find.
    if (offset >= data.size())
        return {};
    const auto rest = data.subspan(offset);
    const auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (zero == rest.end())
        return {};
    return rest.first(static_cast<std::size_t>(zero - rest.begin()));
}

} // namespace

std::uint16_t readShort(std::span<const std::uint8_t> data, std::uint32_t offset)
{
    return static_cast<std::uint16_t>(readLittleEndian(data, offset, 2));
}

std::int32_t readInt(std::span<const std::uint8_t> data, std::uint32_t offset)
{
    // The value is narrowed to 32 bits before the signed cast, so the bytes FF FF FF FF read as
    // -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(readLittleEndian(data, offset, 4)));
}

std::uint64_t readLong(std::span<const std::uint8_t> data, std::uint32_t offset)
{
    return readLittleEndian(data, offset, 4);
}

std::uint64_t readLongLong(std::span<const std::uint8_t> data, std::uint32_t offset)
{
    return readLittleEndian(data, offset, 8);
}

std::uint8_t readByte(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint32_t length)
{
    // With length 1 the slice check still applies, so an offset at or past the end gives 0.
    return length == 1 ? static_cast<std::uint8_t>(readLittleEndian(data, offset, 1)) : 0;
}

std::vector<std::uint8_t> readBytes(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint32_t length)
{
    const auto bytes = slice(data, offset, length);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::string readChar(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint32_t length)
{
    const auto bytes = slice(data, offset, length);
    return std::string(bytes.begin(), bytes.end());
}

std::string readString(std::span<const std::uint8_t> data, std::uint32_t offset)
{
    return readStringUsingEncoding(data, offset, StringEncoding::kUTF8StringEncoding);
}

std::string readTrimmedString(std::span<const std::uint8_t> data, std::uint32_t offset)
{
    return StringExtension::trim(readString(data, offset));
}

std::string readStringUsingEncoding(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint64_t encoding)
{
    const auto bytes = terminated(data, offset);
    // The terminating zero is not passed to the decoder. A decoding failure, or an empty span,
    // ends up as "".
    return StringEncoding::decode(bytes.data(), bytes.size(), encoding).value_or(std::string());
}

std::vector<std::uint8_t> intToNSData(std::uint32_t value)
{
    // The low byte comes first: 0x01020304 gives {04, 03, 02, 01}.
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

} // namespace DataUtil
