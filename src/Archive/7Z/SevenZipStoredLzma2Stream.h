#pragma once
// Wraps any stream as LZMA2 made only of uncompressed chunks. liblzma runs
// branch and delta filters only on top of LZMA or LZMA2, so a filter whose
// input is packed data or another coder's output reads it through this.

#include <memory>
#include <vector>

#include "Archive/7Z/SevenZipInStream.h"

class SevenZipStoredLzma2Stream : public SevenZipInStream {
public:
    explicit SevenZipStoredLzma2Stream(std::unique_ptr<SevenZipInStream> input);

    std::optional<size_t> read(uint8_t* buffer, size_t size) override;

    // The LZMA2 properties byte for the smallest dictionary, all these chunks need.
    static constexpr uint8_t Properties = 0;

private:
    bool fillChunk();

    std::unique_ptr<SevenZipInStream> input_;
    // The current chunk, header included, and how much of it went out.
    std::vector<uint8_t> chunk_;
    size_t sent_ = 0;
    bool firstChunk_ = true;
    bool ended_ = false;
};
