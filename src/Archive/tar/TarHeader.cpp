#include "Archive/tar/TarHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr size_t ChecksumOffset = 148;
constexpr size_t ChecksumLength = 8;

// The block's bytes with the checksum field counted as blanks. Every header
// of a walk is summed: the whole block in one plain loop the compiler can
// vectorize, then the field's bytes swapped for blanks.
template <typename Byte>
int64_t blockSum(const uint8_t* block)
{
    int32_t sum = 0;
    for (size_t i = 0; i < TarHeader::BlockSize; ++i)
        sum += static_cast<Byte>(block[i]);
    for (size_t i = ChecksumOffset; i < ChecksumOffset + ChecksumLength; ++i)
        sum += ' ' - static_cast<Byte>(block[i]);
    return sum;
}

std::optional<int64_t> base256(const uint8_t* field, size_t length)
{
    // Two's complement, big-endian, with the marker bit taken away; bit 6
    // of the first byte is the sign.
    const bool negative = (field[0] & 0x40) != 0;
    const uint8_t flip = negative ? 0xFF : 0x00;
    uint64_t magnitude = (field[0] ^ flip) & 0x3F;
    for (size_t i = 1; i < length; ++i) {
        if (magnitude > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) >> 8))
            return std::nullopt;
        magnitude = (magnitude << 8) | static_cast<uint8_t>(field[i] ^ flip);
    }
    // For a negative number the flipped bits are its magnitude minus one.
    return negative ? -static_cast<int64_t>(magnitude) - 1 : static_cast<int64_t>(magnitude);
}

std::optional<int64_t> octal(const uint8_t* field, size_t length)
{
    size_t i = 0;
    while (i < length && field[i] == ' ')
        ++i;
    uint64_t value = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) >> 3))
            return std::nullopt;
        value = (value << 3) | static_cast<uint64_t>(field[i] - '0');
    }
    return static_cast<int64_t>(value);
}

} // namespace

TarHeader::TarHeader(const uint8_t* block)
{
    std::memcpy(block_.data(), block, BlockSize);
}

bool TarHeader::isZeroBlock() const
{
    return std::all_of(block_.begin(), block_.end(), [](uint8_t b) { return b == 0; });
}

bool TarHeader::hasValidChecksum() const
{
    const auto stored = charToLongLong(block_.data() + ChecksumOffset, ChecksumLength);
    // The signed sum only for the old writers whose unsigned one fails.
    return stored && (*stored == blockSum<uint8_t>(block_.data()) || *stored == blockSum<int8_t>(block_.data()));
}

std::string TarHeader::prefix() const
{
    // POSIX writes "ustar\0"; GNU writes "ustar  \0" and keeps times there.
    if (std::memcmp(block_.data() + 257, "ustar", 6) != 0)
        return std::string();
    return field(345, 155);
}

uint32_t TarHeader::mode() const
{
    const auto value = charToUnsignedLongLong(block_.data() + 100, 8);
    return value ? static_cast<uint32_t>(*value & 07777) : 0;
}

std::optional<int64_t> TarHeader::charToLongLong(const uint8_t* field, size_t length)
{
    if (length == 0)
        return std::nullopt;
    if (field[0] & 0x80)
        return base256(field, length);
    return octal(field, length);
}

std::optional<uint64_t> TarHeader::charToUnsignedLongLong(const uint8_t* field, size_t length)
{
    const auto value = charToLongLong(field, length);
    if (!value || *value < 0)
        return std::nullopt;
    return static_cast<uint64_t>(*value);
}

std::string TarHeader::field(size_t offset, size_t length) const
{
    const auto* begin = reinterpret_cast<const char*>(block_.data() + offset);
    return std::string(begin, strnlen(begin, length));
}
