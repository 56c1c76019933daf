#pragma once
// Reads the fields of a 7z header from a byte range, never past its end.
// Every read checks the bytes left first; after a failed read the reader
// stays failed and every later read fails too, so a parser can read a run
// of fields and test ok() once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SevenZipByteReader {
public:
    SevenZipByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    size_t remaining() const { return ok_ ? size_ - position_ : 0; }
    size_t position() const { return position_; }
    // Marks the reader failed: for the parser's own checks.
    void fail() { ok_ = false; }

    std::optional<uint8_t> readByte();
    // The header's variable-length number: the high bits of the first byte
    // say how many bytes follow.
    std::optional<uint64_t> readNumber();
    // readNumber, failing unless the value is at most the limit.
    std::optional<uint64_t> readNumber(uint64_t limit);
    std::optional<uint32_t> readUInt32();
    std::optional<uint64_t> readUInt64();
    // A view of the next bytes, skipped over; nothing when fewer are left.
    const uint8_t* readBytes(size_t count);
    bool skip(uint64_t count);
    // count bits, the first in the high bit of the first byte.
    std::optional<std::vector<bool>> readBits(uint64_t count);
    // A byte telling whether all are set, else count bits.
    std::optional<std::vector<bool>> readOptionalBits(uint64_t count);

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool ok_ = true;
};
