#pragma once
// The extract driver's view of one folder's output: exact reads, taken in
// pieces of a mebibyte from the start of the folder up to a limit. Where
// the data fails to decode, what came before the fault is still read, so
// the entries before it are written whoever decoded the folder; the read
// that reaches the fault fails.

#include <memory>
#include <vector>

#include "Archive/7Z/SevenZipError.h"
#include "Archive/7Z/SevenZipInStream.h"

class SevenZipFolderReader {
public:
    static constexpr size_t PieceSize = 1 << 20;

    // The folder's first `limit` bytes, from the source set next.
    explicit SevenZipFolderReader(uint64_t limit) : left_(limit) {}
    SevenZipFolderReader(const SevenZipFolderReader&) = delete;
    SevenZipFolderReader& operator=(const SevenZipFolderReader&) = delete;

    // Where the source's failures go.
    SevenZipError& errorTarget() { return error_; }
    void setSource(std::unique_ptr<SevenZipInStream> source) { source_ = std::move(source); }

    // Exactly size bytes; false, with error() saying why, when decoding
    // failed or the bytes lie past the limit (the buffer then holds what
    // came before).
    [[nodiscard]] bool read(uint8_t* buffer, size_t size);
    const SevenZipError& error() const { return error_; }

private:
    bool fill();

    // Before the source, which reports to it.
    SevenZipError error_;
    std::unique_ptr<SevenZipInStream> source_;
    uint64_t left_;
    std::vector<uint8_t> piece_;
    size_t position_ = 0;
    // The piece in hand is the last: decoding failed after it.
    bool failed_ = false;
};
