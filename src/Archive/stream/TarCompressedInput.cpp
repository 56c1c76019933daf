/*
 * Keeps a window of the archive file in one buffer of streamchunks::Compressed bytes: consume
 * moves its start, and fill slides unread bytes to the front before reading more.
 */
#include "Archive/stream/TarCompressedInput.h"

#include "Archive/stream/StreamChunkSizes.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t BufferSize = streamchunks::Compressed;

} // namespace

bool TarCompressedInput::open(const std::string& path)
{
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_)
        return false;
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!buffer_)
        buffer_ = std::make_unique_for_overwrite<uint8_t[]>(BufferSize);
    return true;
}

bool TarCompressedInput::fill(size_t count)
{
    if (available() >= count)
        return true;
    // Example: start_ 100 and end_ 300 move 200 bytes to the front and add 100 to consumedBefore_,
    // so position() is unchanged.
    if (start_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + start_, available());
        consumedBefore_ += start_;
        end_ -= start_;
        start_ = 0;
    }
    while (end_ < count) {
        const auto n = platform::readSome(fd_.get(), buffer_.get() + end_, BufferSize - end_);
        if (!n)
            return false;
        // End of file: true with fewer than count bytes; only a read error gives false.
        if (*n == 0)
            break;
        end_ += *n;
    }
    return true;
}

bool TarCompressedInput::startsWith(std::string_view bytes) const
{
    return available() >= bytes.size() && std::memcmp(data(), bytes.data(), bytes.size()) == 0;
}
