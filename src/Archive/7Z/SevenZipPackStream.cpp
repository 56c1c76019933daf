/*
 * Reads one byte range of the archive with positioned reads, advancing its own offset, so no
 * shared file position is moved.
 */
#include "Archive/7Z/SevenZipPackStream.h"

#include "platform/FileSystem.h"

#include <algorithm>

std::optional<size_t> SevenZipPackStream::read(uint8_t* buffer, size_t size)
{
    // Caps the read at what is left of the range; reads past the range return 0.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, left_));
    if (wanted == 0)
        return 0;
    const std::optional<size_t> got = platform::readAllAt(borrowedFd_, buffer, wanted, offset_);
    // Zero bytes before the range is used up means the file is shorter than the header claims.
    if (!got || *got == 0) {
        // A file shorter than its header says is damaged, not merely ended.
        error_ = {got ? SevenZipErrorKind::DataError : SevenZipErrorKind::OpenFailed,
                  got ? "the 7z archive ends too early" : "can not read the 7z archive"};
        return std::nullopt;
    }
    offset_ += *got;
    left_ -= *got;
    return *got;
}
