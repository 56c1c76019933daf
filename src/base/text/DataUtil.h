#pragma once
// Numbers and texts read out of a byte buffer at a byte offset. Numbers are
// little-endian whatever the machine. A read that does not fit inside the
// buffer (offset plus length past its end, or a text without its
// terminating zero) gives 0 or the empty result, never bytes from outside.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace DataUtil {

std::uint16_t readShort(std::span<const std::uint8_t> data, std::uint32_t offset);
std::int32_t readInt(std::span<const std::uint8_t> data, std::uint32_t offset);
// Four bytes, unsigned.
std::uint64_t readLong(std::span<const std::uint8_t> data, std::uint32_t offset);
std::uint64_t readLongLong(std::span<const std::uint8_t> data, std::uint32_t offset);

// The byte at the offset; 0 unless length is 1.
std::uint8_t readByte(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint32_t length);
std::vector<std::uint8_t> readBytes(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint32_t length);
// The same bytes as readBytes, as a character buffer.
std::string readChar(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint32_t length);

// The zero-terminated text at the offset; "" when it is not valid in its
// encoding (UTF-8 for the first two).
std::string readString(std::span<const std::uint8_t> data, std::uint32_t offset);
// Without white space and line breaks at either end.
std::string readTrimmedString(std::span<const std::uint8_t> data, std::uint32_t offset);
// `encoding` is one of the StringEncoding numbers.
std::string readStringUsingEncoding(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint64_t encoding);

// The number's four bytes, little-endian.
std::vector<std::uint8_t> intToNSData(std::uint32_t value);

} // namespace DataUtil
