#pragma once
// The archive file being read: its size, fixed at open, and reads at an
// offset. A range that leaves the file is refused before any read, so no
// offset or size taken from the archive reaches the system unchecked.

#include "Archive/zip/ZipResult.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zipcontainer {

class ZipSource {
public:
    ZipSource() = default;
    ZipSource(const ZipSource&) = delete;
    ZipSource& operator=(const ZipSource&) = delete;

    // Only a regular file opens: a pipe or a device has no size to check against.
    ZipResult open(const std::string& path);
    void close();
    bool isOpen() const { return fd_.valid(); }
    std::uint64_t size() const { return size_; }

    // Whether [offset, offset + length) lies inside the file.
    bool contains(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= size_ && length <= size_ - offset;
    }
    // Exactly length bytes: BadArchive when the range leaves the file,
    // ReadFailed when the system cannot deliver them.
    ZipResult readAt(std::uint64_t offset, std::uint8_t* out, std::size_t length) const;

private:
    platform::UniqueFd fd_;
    std::uint64_t size_ = 0;
};

} // namespace zipcontainer
