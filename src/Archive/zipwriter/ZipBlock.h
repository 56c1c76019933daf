#pragma once
// One piece of compression work for a worker: a whole small entry, or one
// block of a large file. A large file's blocks are compressed apart and
// joined into one deflate stream: each block's compressor is primed with
// the 32 KiB of the file before it (all a match may reach back), the blocks
// before the last end on a byte boundary (a sync flush), and only the last
// ends the stream. The file's CRC is combined from the blocks' CRCs.
//
// A block is made on the writer's thread, compressed on a worker's, and
// read again on the writer's once done() says so; its fields are only
// touched by one of them at a time.

#include "Archive/zip/ZipAesKeys.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zipcontainer {

inline constexpr std::size_t ZipBlockSize = 1 << 20;
inline constexpr std::size_t ZipBlockWindow = 32 * 1024;

// The data of one entry, shared by its blocks.
struct ZipEntrySource {
    ZipEntrySource() = default;
    ZipEntrySource(const ZipEntrySource&) = delete;
    ZipEntrySource& operator=(const ZipEntrySource&) = delete;
    ~ZipEntrySource();

    // A file, read at the blocks' offsets...
    platform::UniqueFd file;
    // ...or bytes in hand (a link's target).
    std::string bytes;
    // The bytes to store: the file's size when it was opened.
    std::uint64_t size = 0;
    // zlib's level.
    int level = -1;
    // Non-empty: the first block makes the entry's keys.
    std::string password;
};

struct ZipBlock {
    std::shared_ptr<const ZipEntrySource> source;
    std::uint64_t offset = 0;
    std::size_t length = 0;
    // The entry in one piece: kept stored when deflate does not shrink it.
    bool whole = false;
    // Ends the deflate stream.
    bool last = false;

    // What the worker made: the entry's bytes (deflated, or stored for a
    // whole entry that deflate did not shrink), and the CRC and length of
    // the input they stand for.
    std::vector<std::uint8_t> data;
    std::uint32_t crc = 0;
    std::uint64_t inputLength = 0;
    bool stored = false;
    // The file ended before the block did (it shrank since it was opened):
    // the stream ends with this block.
    bool ended = false;
    bool readFailed = false;
    bool deflateFailed = false;
    // The first block of an encrypted entry; null when they could not be made.
    std::shared_ptr<ZipAesKeys> keys;

    bool done() const { return done_.load(std::memory_order_acquire); }
    void waitUntilDone() const { done_.wait(false, std::memory_order_acquire); }

    // Runs on a worker: reads, compresses, and marks the block done.
    void compress();

private:
    std::atomic<bool> done_ { false };
};

} // namespace zipcontainer
