/*
 * Reads a tar file by position through a single 64 KiB read-ahead buffer. open accepts only
 * regular files and records their size. readAt serves whatever it can from the buffer. It refills
 * the buffer at the requested offset only for reads that are shorter than the buffer and start
 * outside it.
 */
#include "Archive/tar/TarFileSource.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FileSystem.h"

namespace {

constexpr size_t ReadAhead = 64 * 1024;

} // namespace

// The buffer is allocated once, uninitialised; bufferLength_ of 0 keeps it from being read before
// it is filled.
TarFileSource::TarFileSource() : buffer_(std::make_unique_for_overwrite<uint8_t[]>(ReadAhead)) {}

bool TarFileSource::open(const std::string& path)
{
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd_ || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size_ = static_cast<uint64_t>(st.st_size);
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

std::optional<size_t> TarFileSource::readAt(uint64_t offset, uint8_t* buffer, size_t length)
{
    const auto buffered = [&] { return offset >= bufferOffset_ && offset - bufferOffset_ < bufferLength_; };
    // A read of 64 KiB or more goes straight to the file and leaves the buffered bytes as they
    // were.
    if (!buffered() && length < ReadAhead) {
        const auto filled = platform::readAllAt(fd_.get(), buffer_.get(), ReadAhead, offset);
        if (!filled) {
            // A failed fill empties the buffer, so buffered() cannot match stale bytes at the old
            // offset.
            bufferLength_ = 0;
            return std::nullopt;
        }
        // Near the end of the file the fill is short: a 100 KiB file filled at 80 KiB holds 20
        // KiB.
        bufferLength_ = *filled;
        bufferOffset_ = offset;
    }
    size_t done = 0;
    if (buffered()) {
        const size_t start = static_cast<size_t>(offset - bufferOffset_);
        // With 65536 bytes buffered from 0, a 1024-byte read at 65000 copies 536 bytes here and
        // reads the other 488 from the file at 65536.
        done = std::min(length, bufferLength_ - start);
        std::memcpy(buffer, buffer_.get() + start, done);
    }
    if (done == length)
        return done;
    // What the read-ahead does not hold comes straight from the file.
    const auto rest = platform::readAllAt(fd_.get(), buffer + done, length - done, offset + done);
    if (!rest)
        return std::nullopt;
    return done + *rest;
}
