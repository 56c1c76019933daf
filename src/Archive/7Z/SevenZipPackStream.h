#pragma once
// A packed stream: a range of the archive file, read with pread so several
// streams of one folder can share the file.

#include "Archive/7Z/SevenZipInStream.h"

class SevenZipPackStream : public SevenZipInStream {
public:
    // The descriptor stays the caller's and must outlive the stream.
    SevenZipPackStream(int fd, uint64_t offset, uint64_t size, SevenZipError& error)
        : borrowedFd_(fd), offset_(offset), left_(size), error_(error)
    {
    }

    std::optional<size_t> read(uint8_t* buffer, size_t size) override;

private:
    int borrowedFd_;
    uint64_t offset_;
    uint64_t left_;
    SevenZipError& error_;
};
