#pragma once
// One stream of a folder being decoded: a packed stream read from the
// archive, or a coder's output. Streams pull from the streams they decode,
// a buffer at a time, so a folder of any size is decoded in little memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Archive/7Z/SevenZipError.h"

class SevenZipInStream {
public:
    virtual ~SevenZipInStream() = default;
    // Up to size bytes into buffer: 0 only at the end of the stream,
    // nothing after a failure (whose reason went to the folder's error).
    virtual std::optional<size_t> read(uint8_t* buffer, size_t size) = 0;
    // Hands over the next size bytes as a whole buffer, in place of piece,
    // when the stream holds them as one; false (nothing taken) to read them.
    virtual bool take(std::vector<uint8_t>& /*piece*/, size_t /*size*/) { return false; }
};
