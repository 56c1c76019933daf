/*
 * Reads the 7z header's little-endian integers, variable-length numbers, bit vectors and raw byte
 * spans from a range it does not own. Reads go through readBytes or fail. Once a read overruns,
 * ok_ is cleared, and every later read through readBytes fails as well, so a parser can read
 * several fields and check the result once.
 */
#include "Archive/7Z/SevenZipByteReader.h"

std::optional<uint8_t> SevenZipByteReader::readByte()
{
    const uint8_t* byte = readBytes(1);
    if (!byte)
        return std::nullopt;
    return *byte;
}

std::optional<uint64_t> SevenZipByteReader::readNumber()
{
    const std::optional<uint8_t> first = readByte();
    if (!first)
        return std::nullopt;
    // Each leading 1 bit of the first byte adds one little-endian byte; the
    // bits after the first 0 are the value's high part.
    uint64_t value = 0;
    uint8_t mask = 0x80;
    // For example, first byte 0x81 then 0x34: bit 7 is set, so 0x34 becomes the low byte; bit 6 is
    // clear, so 0x01 is the high part, giving 0x134.
    for (int i = 0; i < 8; ++i) {
        if ((*first & mask) == 0) {
            const uint64_t high = *first & (mask - 1u);
            return value | (high << (8 * i));
        }
        const std::optional<uint8_t> next = readByte();
        if (!next)
            return std::nullopt;
        value |= static_cast<uint64_t>(*next) << (8 * i);
        mask >>= 1;
    }
    // Only a first byte of 0xFF gets here: all eight following bytes hold the whole value.
    return value;
}

std::optional<uint64_t> SevenZipByteReader::readNumber(uint64_t limit)
{
    const std::optional<uint64_t> value = readNumber();
    // A value over the limit also marks the reader as failed.
    if (value && *value > limit) {
        fail();
        return std::nullopt;
    }
    return value;
}

std::optional<uint32_t> SevenZipByteReader::readUInt32()
{
    const uint8_t* bytes = readBytes(4);
    if (!bytes)
        return std::nullopt;
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::optional<uint64_t> SevenZipByteReader::readUInt64()
{
    const std::optional<uint32_t> low = readUInt32();
    // Both reads happen before the check; if the first one fails, the second fails too because ok_
    // is already cleared.
    const std::optional<uint32_t> high = readUInt32();
    if (!low || !high)
        return std::nullopt;
    return static_cast<uint64_t>(*high) << 32 | *low;
}

const uint8_t* SevenZipByteReader::readBytes(size_t count)
{
    // Written as a subtraction so that position_ + count cannot overflow; position_ never passes
    // size_.
    if (!ok_ || count > size_ - position_) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* bytes = data_ + position_;
    position_ += count;
    return bytes;
}

bool SevenZipByteReader::skip(uint64_t count)
{
    // The 64-bit count is compared before it is narrowed to size_t.
    if (count > remaining()) {
        fail();
        return false;
    }
    position_ += static_cast<size_t>(count);
    return true;
}

std::optional<std::vector<bool>> SevenZipByteReader::readBits(uint64_t count)
{
    // Rounded up; for example, 10 bits take 2 bytes.
    const uint64_t byteCount = count / 8 + (count % 8 != 0);
    if (byteCount > remaining()) {
        fail();
        return std::nullopt;
    }
    const uint8_t* bytes = readBytes(static_cast<size_t>(byteCount));
    std::vector<bool> bits(static_cast<size_t>(count));
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = (bytes[i / 8] & (0x80u >> (i % 8))) != 0;
    return bits;
}

std::optional<std::vector<bool>> SevenZipByteReader::readOptionalBits(uint64_t count)
{
    // A non-zero leading byte marks every item as defined.
    const std::optional<uint8_t> allDefined = readByte();
    if (!allDefined)
        return std::nullopt;
    if (*allDefined != 0) {
        // Every item is defined: no bits follow, so the count costs no bytes
        // and must be bounded by the caller.
        return std::vector<bool>(static_cast<size_t>(count), true);
    }
    return readBits(count);
}
