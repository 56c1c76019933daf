#pragma once
// Decodes a folder a few pieces ahead of its reader, on a thread of its
// own, so decoding and writing the files overlap. The reader sees the same
// bytes, in order, as from the decoder itself; memory grows by the pieces
// waiting (a few MiB), never by the folder's size.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Archive/7Z/SevenZipFolderDecoder.h"

class SevenZipReadAhead {
public:
    // Takes an opened decoder and decodes its first `limit` bytes ahead.
    // When no thread can be started, every read fails (OutOfResources).
    SevenZipReadAhead(std::unique_ptr<SevenZipFolderDecoder> decoder, uint64_t limit);
    // Stops the decoding thread, wherever it is.
    ~SevenZipReadAhead();
    SevenZipReadAhead(const SevenZipReadAhead&) = delete;
    SevenZipReadAhead& operator=(const SevenZipReadAhead&) = delete;

    // Exactly size bytes; false, with error() saying why, when decoding
    // failed or the bytes lie past the limit.
    bool read(uint8_t* buffer, size_t size);
    SevenZipError error() const;

private:
    void produce();

    std::unique_ptr<SevenZipFolderDecoder> decoder_;
    uint64_t left_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> ready_;
    std::vector<std::vector<uint8_t>> spare_;
    bool stop_ = false;
    bool finished_ = false;
    SevenZipError error_;

    // The piece being read, only touched by the reader.
    std::vector<uint8_t> current_;
    size_t position_ = 0;

    std::thread thread_;
};
