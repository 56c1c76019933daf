#pragma once
// One member of a tar archive as the reader hands it on: the names already
// taken from whichever of the header, a GNU long name or a pax header holds
// them, the data's place in the archive file and, for a sparse file, its
// map.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Archive/tar/TarSparseMap.h"
#include "base/core/DateTime.h"

struct TarMember {
    // Device stands for character and block devices alike.
    enum class Kind { File, Folder, SymbolicLink, HardLink, Fifo, Device };

    Kind kind = Kind::File;
    // Raw bytes; UTF-8 when the flag says so (pax names), else in the
    // archive's own charset.
    std::string name;
    bool isUtf8Name = false;
    // A GNU long name or pax name longer than the reader takes was stored
    // for it: `name` is then its header's own, cut short.
    bool nameOverLimit = false;
    // Its place among the members of the walk that found it, from 1 (0 when
    // read alone by memberAt).
    uint64_t ordinal = 0;
    // The target of a symbolic or hard link.
    std::string linkName;
    bool isUtf8LinkName = false;
    // Where the member's first header lies, its GNU long names and pax
    // headers included: TarReader::memberAt reads it again from there.
    uint64_t headerOffset = 0;
    // The bytes the archive holds for the member.
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    // The file's size: dataSize, or a sparse file's real size.
    uint64_t size = 0;
    // For a sparse file, where the bytes held lie in the file, in order;
    // the rest of it is holes.
    std::optional<std::vector<TarSparseRegion>> sparseRegions;
    uint32_t mode = 0;
    // Nothing when the header's time does not read or is outside years 1
    // to 9999 (0 is 1970-01-01 00:00:00 UTC, a date like any other).
    std::optional<DateTime> mtime;
};
