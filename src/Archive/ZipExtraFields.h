#pragma once
// The extra fields of a zip record: the zip64 sizes and offset, the
// WinZip-AES field and the extended timestamp. A field running past the end
// of the area stops the walk: some writers pad the extra area.

#include "Archive/ZipFileInfo.h"
#include "Archive/ZipResult.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zipcontainer {

// Fills the zip64 values the central record points to (fields holding all
// ones), the AES field and the modification time; BadArchive when a zip64
// value the record points to is missing.
ZipResult readCentralExtraFields(const std::uint8_t* extra, std::size_t length, ZipFileInfo& info);

// The modification time of an extended-timestamp field, in seconds since
// 1970 UTC; nothing without one.
std::optional<std::int64_t> extraModificationTime(const std::uint8_t* extra, std::size_t length);

} // namespace zipcontainer
