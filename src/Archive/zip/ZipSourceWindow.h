#pragma once
// A window of the archive file kept in memory, so that records lying one
// after another (the central directory's, or local headers with the small
// entries' data between them) move in one large read instead of a read each.

#include "Archive/zip/ZipResult.h"
#include "Archive/zip/ZipSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zipcontainer {

class ZipSourceWindow {
public:
    explicit ZipSourceWindow(const ZipSource& source) : source_(source) {}
    ZipSourceWindow(const ZipSourceWindow&) = delete;
    ZipSourceWindow& operator=(const ZipSourceWindow&) = delete;

    // Pointer to length bytes at offset, valid until the next call. When
    // they are not in the window it is read anew from offset on, as far as
    // readEnd (never less than length: the caller keeps it inside the part
    // of the file it reads). The bytes asked for must lie before end:
    // nullptr with BadArchive when they do not, or with the read's failure.
    const std::uint8_t* fetch(std::uint64_t offset, std::size_t length, std::uint64_t end, std::uint64_t readEnd,
                              ZipResult& result);
    // Whether [offset, offset + length) is in the window now.
    bool holds(std::uint64_t offset, std::uint64_t length) const
    {
        return windowLength_ > 0 && offset >= windowOffset_ && offset - windowOffset_ <= windowLength_ &&
               length <= windowLength_ - (offset - windowOffset_);
    }
    // Forgets what the window holds (the file it came from is gone).
    void clear() { windowLength_ = 0; }

private:
    const ZipSource& source_;
    std::vector<std::uint8_t> window_;
    std::uint64_t windowOffset_ = 0;
    std::size_t windowLength_ = 0;
};

} // namespace zipcontainer
