#pragma once
// An opened 7z archive: its file and its database, read from the signature
// header and the (possibly packed) header it points to. Both CRCs of the
// signature header and the header's own CRC are checked; the header is
// read whole into memory, so its size is capped.

#include <cstdint>
#include <string>

#include "Archive/7Z/SevenZipDatabase.h"
#include "Archive/7Z/SevenZipError.h"
#include "platform/UniqueFd.h"

class SevenZipArchive {
public:
    // Far above any real header; a hostile size fails instead of allocating.
    static constexpr uint64_t MaxHeaderSize = 1ull << 30;

    SevenZipArchive() = default;
    SevenZipArchive(const SevenZipArchive&) = delete;
    SevenZipArchive& operator=(const SevenZipArchive&) = delete;

    // False, with error() saying why, when the file cannot be read or is
    // not a 7z archive this reader understands.
    bool open(const std::string& path);

    const SevenZipDatabase& database() const { return database_; }
    const SevenZipError& error() const { return error_; }
    // The archive file, open until the object goes away.
    int fd() const { return fd_.get(); }

private:
    bool fail(SevenZipErrorKind kind, const std::string& message);
    bool readAt(uint64_t offset, uint8_t* buffer, size_t size);
    // Decodes a packed header described by streams into bytes.
    bool decodeHeader(SevenZipDatabase& packed, std::vector<uint8_t>& header);
    // File offsets of the packed streams, each checked to lie in the file.
    bool locatePackStreams(SevenZipDatabase& database);

    platform::UniqueFd fd_;
    uint64_t fileSize_ = 0;
    SevenZipDatabase database_;
    SevenZipError error_;
};
