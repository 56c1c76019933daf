#include "Archive/7Z/SevenZipPackStream.h"

#include <cerrno>
#include <unistd.h>

#include <algorithm>

std::optional<size_t> SevenZipPackStream::read(uint8_t* buffer, size_t size)
{
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, left_));
    if (wanted == 0)
        return 0;
    ssize_t got = 0;
    do {
        got = ::pread(fd_, buffer, wanted, static_cast<off_t>(offset_));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // A file shorter than its header says is damaged, not merely ended.
        error_ = {got == 0 ? SevenZipErrorKind::DataError : SevenZipErrorKind::OpenFailed,
                  got == 0 ? "the 7z archive ends too early" : "can not read the 7z archive"};
        return std::nullopt;
    }
    offset_ += static_cast<uint64_t>(got);
    left_ -= static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
}
