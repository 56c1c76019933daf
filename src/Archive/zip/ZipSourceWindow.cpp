/*
 * Serves bytes at an offset from one buffer kept in memory, reading anew only when the range asked
 * for is not already held.
 */
#include "Archive/zip/ZipSourceWindow.h"

#include <algorithm>

namespace zipcontainer {

const std::uint8_t* ZipSourceWindow::fetch(std::uint64_t offset, std::size_t length, std::uint64_t end,
                                           std::uint64_t readEnd, ZipResult& result)
{
    // The range must end at or before end, checked without forming offset + length.
    if (offset > end || length > end - offset) {
        result = ZipResult::BadArchive;
        return nullptr;
    }
    if (holds(offset, length))
        return window_.data() + (offset - windowOffset_);
    // The read covers at least the bytes asked for, and extends to readEnd when that lies further.
    const std::uint64_t last = std::max(readEnd, offset + length);
    const auto readLength = static_cast<std::size_t>(last - offset);
    if (window_.size() < readLength)
        window_.resize(readLength);
    // The window is emptied before the read, so a failed read leaves nothing old that holds()
    // could still match.
    windowLength_ = 0;
    result = source_.readAt(offset, window_.data(), readLength);
    if (result != ZipResult::Ok)
        return nullptr;
    windowOffset_ = offset;
    windowLength_ = readLength;
    return window_.data();
}

} // namespace zipcontainer
