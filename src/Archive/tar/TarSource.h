#pragma once
// Where a tar reader gets its bytes: a tar file read by position, or a
// compressed stream decoded as it is read (TarStreamSource). Reads go
// forward in the walk; a source that cannot go back reads again from its
// start, which only the reading of chosen members ever asks.

#include <cstddef>
#include <cstdint>
#include <optional>

class TarSource {
public:
    virtual ~TarSource() = default;

    // Reads up to `length` bytes at an offset; the count read (short at the
    // end of the data), nothing on a read error.
    [[nodiscard]] virtual std::optional<size_t> readAt(uint64_t offset, uint8_t* buffer, size_t length) = 0;
    // The size of the data, once it is known: at once for a file, at the
    // end of the decoding for a stream.
    virtual std::optional<uint64_t> size() const = 0;
};
