#pragma once
// Walks the members of a tar archive file in order. Headers are checked
// (checksum, numbers, names no longer than MaxLongName) and the metadata
// members (GNU long names and long link names, pax extended headers, 'x' or
// the older 'X') are folded into the member they describe: the next header
// of any kind but a pax global header. A pax global header's records hold
// for every member after it, until overridden. Sparse files, in GNU tar's
// old form and its pax forms 0.0, 0.1 and 1.0, come with their real names,
// sizes and maps. Vendor kinds are passed over; any other unknown kind is a
// regular file, as POSIX asks. Among the members only files hold data: the
// size a folder, link, device or FIFO header states is no data of theirs.
//
// A zero block marks the end; the walk looks past it (archives joined end to
// end list whole), but a block that is not a header after it ends the walk
// quietly. An archive cut short (in a header, in data, or after metadata
// whose member never comes) is Truncated. Data is read by position, so the
// walk, the copying of member data and memberAt() (a hard link copies an
// earlier member's data) do not disturb each other. The bytes come from a
// TarSource: a file, or a stream decoded as it is read, whose size is known
// only at its end.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Archive/tar/TarHeader.h"
#include "Archive/tar/TarMember.h"
#include "Archive/tar/TarPaxHeader.h"
#include "Archive/tar/TarSource.h"
#include "Archive/tar/TarSparseMap.h"

class TarReader {
public:
    // BadChecksum is a header whose checksum does not match after the first;
    // the first one failing means the file is no tar at all (NotTar).
    enum class Status { Member, End, Corrupt, Truncated, BadChecksum, NotTar };

    static constexpr uint64_t MaxLongName = 64 * 1024;
    static constexpr uint64_t MaxPaxHeader = 1024 * 1024;

    TarReader() = default;
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    // A tar file; false when it cannot be read.
    [[nodiscard]] bool open(const std::string& path);
    // Any other source of the archive's bytes.
    void open(std::unique_ptr<TarSource> source) { source_ = std::move(source); }
    // The size of the archive, 0 while it is not known.
    uint64_t fileSize() const { return source_ ? source_->size().value_or(0) : 0; }
    // Position of the next header.
    uint64_t position() const { return walk_.position; }

    // The next member; the data of the one before is passed over.
    [[nodiscard]] Status next(TarMember& member);
    // The member whose headers begin at an offset (a member's headerOffset),
    // read again as next() read it; the walk stays where it is. Global
    // records before that offset are not known here: the names, links and
    // dates they gave are taken from the listing.
    [[nodiscard]] Status memberAt(uint64_t headerOffset, TarMember& member);

    // Reads up to `length` bytes at an offset; the count read (short at the
    // end of the file), nothing on a read error.
    [[nodiscard]] std::optional<size_t> readAt(uint64_t offset, uint8_t* buffer, size_t length);

private:
    enum class Action { Member, LongName, LongLink, Pax, Global, Skip };
    struct Treatment {
        Action action;
        // Data blocks follow the header.
        bool hasData;
    };

    // Where the walk is, and the metadata waiting for the member it
    // describes.
    struct Walk {
        uint64_t position = 0;
        // Where the data last passed over ends, its padding left out.
        uint64_t dataEnd = 0;
        bool sawZeroBlock = false;
        int zeroBlocksInARow = 0;
        // Where the first header of the member being read lies.
        std::optional<uint64_t> memberStart;
        // The members found so far.
        uint64_t members = 0;
        // A name over the limit was stored for the member being read.
        bool nameOverLimit = false;
        std::optional<std::string> longName;
        std::optional<std::string> longLink;
        std::optional<TarPaxHeader> pax;
        // The records of the pax global headers so far.
        std::optional<TarPaxHeader> global;

        bool hasMetadata() const { return longName || longLink || pax || nameOverLimit; }
        // The pax records for the member: its own over the global ones.
        const std::optional<TarPaxHeader>& records() const { return pax ? pax : global; }
        // A member took the metadata.
        void endMember()
        {
            memberStart.reset();
            nameOverLimit = false;
            longName.reset();
            longLink.reset();
            pax.reset();
        }
    };

    static Treatment treatmentOf(const TarHeader& header);
    static TarMember::Kind kindFor(const TarHeader& header);
    // The member's data as bytes, for metadata members.
    std::optional<std::string> readData(uint64_t offset, uint64_t size);
    TarMember makeMember(const TarHeader& header, uint64_t dataOffset, uint64_t size) const;
    // The blocks of an 'S' header's map after it: the data starts after them.
    Status readOldGnuMap(const uint8_t* header, uint64_t& dataOffset, TarSparseMap& map);
    // Makes the member sparse when its 'S' header or its pax records say it
    // is, checking the map against the data held.
    Status readSparseMap(TarMember& member, std::optional<TarSparseMap> map);
    // A 1.0 map, from the start of the member's data: the data held starts
    // after it.
    Status readDataMap(TarMember& member, std::vector<TarSparseRegion>& regions);

    // Whether data of `size` bytes at an offset runs past the end of the
    // archive, as far as its size is known yet.
    bool endsPastTheArchive(uint64_t offset, uint64_t size) const;

    std::unique_ptr<TarSource> source_;
    Walk walk_;
};
