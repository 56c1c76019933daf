#pragma once
// Walks the members of a tar archive file in order. Headers are checked
// (checksum, numbers, names no longer than MaxLongName) and the metadata
// members (GNU long names and long link names, pax extended headers) are
// folded into the member they describe. Device nodes, FIFOs, pax global
// headers and vendor kinds are passed over; any other unknown kind is a
// regular file, as POSIX asks.
//
// A zero block marks the end; the walk looks past it (archives joined end to
// end list whole), but a block that is not a header after it ends the walk
// quietly. Data is read by position, so the walk and the copying of member
// data (a hard link copies an earlier member's) do not disturb each other.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Archive/TarHeader.h"
#include "Archive/TarMember.h"
#include "Archive/TarPaxHeader.h"

class TarReader {
public:
    enum class Status { Member, End, Corrupt, Truncated };

    static constexpr uint64_t MaxLongName = 64 * 1024;
    static constexpr uint64_t MaxPaxHeader = 1024 * 1024;

    TarReader() = default;
    ~TarReader();
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    bool open(const std::string& path);
    uint64_t fileSize() const { return fileSize_; }
    // Position of the next header.
    uint64_t position() const { return position_; }

    // The next member; the data of the one before is passed over.
    Status next(TarMember& member);

    // The header block at an offset (the one before a member's data).
    std::optional<TarHeader> headerAt(uint64_t offset);
    // Reads up to `length` bytes at an offset; the count read (short at the
    // end of the file), nothing on a read error.
    std::optional<size_t> readAt(uint64_t offset, uint8_t* buffer, size_t length);

private:
    enum class Action { Member, LongName, LongLink, Pax, Skip };

    static Action actionFor(char typeflag);
    static TarMember::Kind kindFor(const TarHeader& header);
    // The member's data as bytes, for metadata members.
    std::optional<std::string> readData(uint64_t offset, uint64_t size);
    TarMember makeMember(const TarHeader& header, uint64_t dataOffset, uint64_t size);

    int fd_ = -1;
    uint64_t fileSize_ = 0;
    uint64_t position_ = 0;
    bool sawZeroBlock_ = false;
    // Metadata waiting for the member it describes.
    std::optional<std::string> longName_;
    std::optional<std::string> longLink_;
    std::optional<TarPaxHeader> pax_;
    // Read-ahead over the headers (and small members between them).
    std::vector<uint8_t> buffer_;
    uint64_t bufferOffset_ = 0;
};
