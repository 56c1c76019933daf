/*
 * Serves exact reads of a folder's first left_ bytes out of one buffered piece of at most
 * PieceSize. fill either takes a whole piece straight from the source or reads one in; a short
 * piece sets failed_, so its bytes are still read out and the read reaching past them fails.
 */
#include "Archive/7Z/SevenZipFolderReader.h"

#include <algorithm>
#include <cstring>

bool SevenZipFolderReader::fill()
{
    // Nothing left means the read lies past the limit.
    if (left_ == 0) {
        if (!error_)
            error_ = {SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged"};
        return false;
    }
    const auto size = static_cast<size_t>(std::min<uint64_t>(left_, PieceSize));
    // The source may hand over a whole piece it already holds, skipping the copy below.
    if (source_->take(piece_, size)) {
        left_ -= size;
        position_ = 0;
        return true;
    }
    piece_.resize(size);
    size_t filled = 0;
    while (filled < piece_.size()) {
        const std::optional<size_t> got = source_->read(piece_.data() + filled, piece_.size() - filled);
        if (!got || *got == 0) {
            // A read returning nothing records why only if the source did not.
            if (got && !error_)
                error_ = {SevenZipErrorKind::DataError, "data error in the 7z archive (data ends early)"};
            failed_ = true;
            break;
        }
        filled += *got;
    }
    piece_.resize(filled);
    left_ -= filled;
    position_ = 0;
    // A short piece still counts as filled when any byte came.
    return filled > 0;
}

bool SevenZipFolderReader::read(uint8_t* buffer, size_t size)
{
    while (size > 0) {
        // Refills only when the piece is used up; after a failed piece no further fill is tried.
        if (position_ == piece_.size() && (failed_ || !fill()))
            return false;
        const size_t count = std::min(size, piece_.size() - position_);
        std::memcpy(buffer, piece_.data() + position_, count);
        buffer += count;
        size -= count;
        position_ += count;
    }
    return true;
}
