#pragma once
// Decoded bytes pulled out of a compressed file, a buffer at a time, in one
// of the formats StreamCodec describes. Streams joined end to end decode as
// one; bytes after the last stream that do not start another are ignored.
// A stream that is corrupt or cut short is a failure, never a shorter
// result; a file with no stream at all is not of the format.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Archive/stream/StreamCodec.h"
#include "Archive/stream/TarCompressedInput.h"

class CompressedStream {
public:
    // Stopped: the caller's stop condition held.
    enum class Failure { None, NotThisKind, Truncated, BadData, ReadError, NoMemory, Stopped };

    explicit CompressedStream(const StreamCodec& codec) : codec_(codec) {}
    CompressedStream(const CompressedStream&) = delete;
    CompressedStream& operator=(const CompressedStream&) = delete;

    // Looked at before every step of the decoder: a stream of empty members
    // can decode for seconds without a byte coming out, and a cancel is not
    // to wait for the next one.
    void stopWhen(std::function<bool()> stopped) { stopped_ = std::move(stopped); }
    // False when the file cannot be opened.
    [[nodiscard]] bool open(const std::string& path);
    // Decodes up to `length` bytes; 0 only at the end of the last stream or
    // on a failure, which failure() then says.
    [[nodiscard]] size_t read(uint8_t* output, size_t length);
    // Fills the buffer but at the end or on a failure.
    [[nodiscard]] size_t readFull(uint8_t* output, size_t length);
    Failure failure() const { return failure_; }
    // Compressed bytes used so far.
    uint64_t compressedPosition() const { return input_.position(); }

private:
    // Starts the next stream; false at the end or on a failure.
    bool startStream();
    size_t fail(Failure failure);

    const StreamCodec& codec_;
    TarCompressedInput input_;
    std::unique_ptr<StreamDecoder> decoder_;
    std::function<bool()> stopped_;
    bool decodedOne_ = false;
    bool ended_ = false;
    Failure failure_ = Failure::None;
};
