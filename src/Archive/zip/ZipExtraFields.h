#pragma once
// The extra fields of a zip record: the zip64 sizes and offset, the
// WinZip-AES field, the modification times and the Unicode Path name.
//
// The extra area is a run of records (id, size, data). Some writers pad it
// with zeros or leave bytes that are no record: the walk stops at the first
// record that runs past the area's end, and the rest is ignored.
//
// Writers keep the modification time in different fields; the first of
// these an entry has counts: the extended timestamp (Info-ZIP, macOS), the
// NTFS times (7-Zip, WinZip, WinRAR), the old Info-ZIP Unix field. Without
// any, the entry has only the DOS fields, in the writer's local time.

#include "Archive/zip/ZipFileInfo.h"
#include "Archive/zip/ZipResult.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zipcontainer {

// A moment as seconds since 1970 UTC and the fraction of the second.
struct ZipExtraTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    bool operator==(const ZipExtraTime&) const = default;
};

// Fills the zip64 values the central record points to (fields holding all
// ones), the AES field, the modification time, and the name of the first
// Unicode Path field that holds a UTF-8 name and whose CRC matches the stored
// name (info.name must hold the stored name); BadArchive when a zip64 value
// the record points to is missing.
ZipResult readCentralExtraFields(const std::uint8_t* extra, std::size_t length, ZipFileInfo& info);

// The modification time the extra fields keep, by the order above; nothing
// without one.
std::optional<ZipExtraTime> extraModificationTime(const std::uint8_t* extra, std::size_t length);

} // namespace zipcontainer
