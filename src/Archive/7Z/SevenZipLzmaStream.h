#pragma once
// A coder output decoded by liblzma: LZMA or LZMA2, with up to three branch
// or delta filters on top of it, as one raw liblzma chain.

#include <memory>
#include <vector>

#include <lzma.h>

#include "Archive/7Z/SevenZipInStream.h"

struct SevenZipFilterSpec {
    lzma_vli id = LZMA_VLI_UNKNOWN;
    std::vector<uint8_t> properties;
    // Bytes the coder puts out.
    uint64_t outSize = 0;
};

class SevenZipLzmaStream : public SevenZipInStream {
public:
    SevenZipLzmaStream(std::unique_ptr<SevenZipInStream> input, SevenZipError& error);
    ~SevenZipLzmaStream() override;
    SevenZipLzmaStream(const SevenZipLzmaStream&) = delete;
    SevenZipLzmaStream& operator=(const SevenZipLzmaStream&) = delete;

    // The chain, outermost filter first, ending in LZMA (given as
    // LZMA_FILTER_LZMA1EXT) or LZMA2. False, with the error set, when
    // liblzma refuses it.
    bool init(const std::vector<SevenZipFilterSpec>& filters);

    // What the decoder put out before a fault comes first, as a read of its
    // own; the read after it fails.
    std::optional<size_t> read(uint8_t* buffer, size_t size) override;

private:
    bool fail(SevenZipErrorKind kind, const char* message);

    std::unique_ptr<SevenZipInStream> input_;
    SevenZipError& error_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    // Not cleared first: a folder of a few bytes would pay for clearing
    // all of it.
    std::unique_ptr<uint8_t[]> inputBuffer_;
    bool inputEnded_ = false;
    bool finished_ = false;
    uint64_t produced_ = 0;
    uint64_t outSize_ = 0;
    bool failed_ = false;
};
