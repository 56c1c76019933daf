/*
 * Frames its input as LZMA2 made only of uncompressed chunks of up to 64 KiB, the first one
 * resetting the dictionary, and follows them with the end mark once the input runs dry. read hands
 * out the current chunk's bytes and builds the next chunk only when all of the current one has
 * been sent.
 */
#include "Archive/7Z/SevenZipStoredLzma2Stream.h"

#include <algorithm>
#include <cstring>

namespace {

// An uncompressed LZMA2 chunk holds at most 64 KiB.
constexpr size_t MaxChunkData = 65536;
constexpr uint8_t UncompressedResetDictionary = 0x01;
constexpr uint8_t Uncompressed = 0x02;
constexpr uint8_t EndOfStream = 0x00;

} // namespace

SevenZipStoredLzma2Stream::SevenZipStoredLzma2Stream(std::unique_ptr<SevenZipInStream> input)
    : input_(std::move(input))
{
    chunk_.reserve(MaxChunkData + 3);
}

bool SevenZipStoredLzma2Stream::fillChunk()
{
    // Three bytes are left in front for the chunk header; the data is read in after them.
    chunk_.assign(MaxChunkData + 3, 0);
    size_t filled = 0;
    // Keeps reading until the chunk is full, so every chunk but the last holds the full 64 KiB.
    while (filled < MaxChunkData) {
        const std::optional<size_t> got = input_->read(chunk_.data() + 3 + filled, MaxChunkData - filled);
        if (!got)
            return false;
        if (*got == 0)
            break;
        filled += *got;
    }
    sent_ = 0;
    if (filled == 0) {
        chunk_.assign(1, EndOfStream);
        ended_ = true;
        return true;
    }
    chunk_.resize(filled + 3);
    chunk_[0] = firstChunk_ ? UncompressedResetDictionary : Uncompressed;
    // The size minus one, big-endian: 65536 bytes give 0xFF 0xFF, and 1 byte gives 0x00 0x00.
    chunk_[1] = static_cast<uint8_t>((filled - 1) >> 8);
    chunk_[2] = static_cast<uint8_t>(filled - 1);
    firstChunk_ = false;
    return true;
}

std::optional<size_t> SevenZipStoredLzma2Stream::read(uint8_t* buffer, size_t size)
{
    // chunk_ starts empty with sent_ at 0, so the first read builds the first chunk.
    if (sent_ == chunk_.size()) {
        if (ended_)
            return 0;
        if (!fillChunk())
            return std::nullopt;
    }
    const size_t count = std::min(size, chunk_.size() - sent_);
    std::memcpy(buffer, chunk_.data() + sent_, count);
    sent_ += count;
    return count;
}
