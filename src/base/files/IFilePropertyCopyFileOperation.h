#pragma once
// What a chunk reader reports to the file copy that queued it.

#include <cstdint>
#include <vector>

class IFilePropertyCopyFileOperation {
public:
    virtual ~IFilePropertyCopyFileOperation() = default;
    // A chunk read at startPosition. True when the reader may finish; false
    // when too many chunks wait to be written, and the reader then calls
    // waitForRoom() before it returns.
    [[nodiscard]] virtual bool onWriteBuffer(std::vector<char> chunk, uint64_t startPosition) = 0;
    virtual void waitForRoom() = 0;
    // The read at startPosition failed with errno `err` (0: it came short,
    // the source shrank): the copy ends.
    virtual void onReadFailed(uint64_t startPosition, int err) = 0;
    // The copy was cancelled or failed: readers deliver nothing more.
    virtual bool isStopped() const = 0;
    // Called on the reader's thread just before it reads.
    virtual void willReadChunk(uint64_t /*startPosition*/) {}
};
