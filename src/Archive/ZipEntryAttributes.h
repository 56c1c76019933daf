#pragma once
// What an entry tells about the item it stands for, in this system's terms:
// its kind, its permission bits and its modification date.
//
// The upper half of the external attributes is a Unix mode only when the
// entry was made on Unix or those bits carry a file type; archives made
// elsewhere (jars, office documents) leave them zero or fill them with
// something else, and their items get the usual 0644 for files and 0755 for
// folders. A Unix mode of all zeros says nothing either.

#include "Archive/ZipFileInfo.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace zipcontainer {

enum class ZipEntryType { File, Folder, SymbolicLink };

// The Unix mode the entry carries (type and permission bits), if it carries one.
std::optional<std::uint32_t> zipUnixMode(const ZipFileInfo& info);
// A folder by its type bits or a name ending in "/", a link by its type bits.
ZipEntryType zipEntryType(const ZipFileInfo& info);
// The permission bits (07777) of the Unix mode, else the kind's default.
std::uint32_t zipEntryMode(const ZipFileInfo& info);
// The extended timestamp when there is one, else the DOS fields read as
// local time.
std::chrono::system_clock::time_point zipEntryDate(const ZipFileInfo& info);

} // namespace zipcontainer
