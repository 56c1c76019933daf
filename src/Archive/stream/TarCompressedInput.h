#pragma once
// Buffered reading of a compressed archive for a stream decoder: the decoder
// takes what is buffered, says how much it used, and at the end of a stream
// can look at the bytes that follow to see whether another stream starts.

#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <memory>

class TarCompressedInput {
public:
    TarCompressedInput() = default;
    TarCompressedInput(const TarCompressedInput&) = delete;
    TarCompressedInput& operator=(const TarCompressedInput&) = delete;

    bool open(const std::string& path);

    // Buffers at least `count` bytes, or all that is left of the file.
    // False on a read error.
    bool fill(size_t count);
    const uint8_t* data() const { return buffer_.get() + start_; }
    size_t available() const { return end_ - start_; }
    void consume(size_t count) { start_ += count; }
    bool startsWith(std::string_view bytes) const;
    // Compressed bytes used so far.
    uint64_t position() const { return consumedBefore_ + start_; }

private:
    platform::UniqueFd fd_;
    // Left unset until read into: a small archive touches little of it.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t start_ = 0;
    size_t end_ = 0;
    // Bytes dropped from the front of the buffer when it was compacted.
    uint64_t consumedBefore_ = 0;
};
