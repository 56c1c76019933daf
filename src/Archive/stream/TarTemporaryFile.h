#pragma once
// The file a compressed archive is decompressed into. It watches the free
// space of its disk as it grows and refuses to write the bytes that would
// leave less than a margin free, so a large archive stops with an error
// instead of filling the disk.

#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TarTemporaryFile {
public:
    enum class Result { Written, NoSpace, Failed };

    explicit TarTemporaryFile(uint64_t freeSpaceMargin) : margin_(freeSpaceMargin) {}
    TarTemporaryFile(const TarTemporaryFile&) = delete;
    TarTemporaryFile& operator=(const TarTemporaryFile&) = delete;

    // A new file, readable by its owner only; false when anything is there.
    bool create(const std::string& path);
    Result write(const uint8_t* data, size_t length);
    // False when the last bytes could not be written out.
    bool close();

private:
    bool hasRoomFor(size_t length);

    platform::UniqueFd fd_;
    uint64_t margin_;
    uint64_t written_ = 0;
    // The size up to which the file may grow before free space is asked again.
    uint64_t allowedUntil_ = 0;
};
