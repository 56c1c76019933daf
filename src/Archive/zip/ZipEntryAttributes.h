#pragma once
// What an entry tells about the item it stands for, in this system's terms:
// its kind, its permission bits and its modification date.
//
// The upper half of the external attributes is a Unix mode only when the
// entry was made on a Unix-like system; archives made elsewhere (jars,
// office documents, Windows tools) leave it zero or fill it with something
// else, and their items get 0666 for files and 0777 for folders, under the
// umask. A Unix mode of all zeros says nothing either. Such items take what
// the MS-DOS attributes in the low byte say: folder (0x10) and read-only
// (0x01, which takes the write bits away). The kind still comes from Unix
// type bits wherever they are.

#include "Archive/zip/ZipFileInfo.h"

#include <cstdint>
#include <optional>
#include <string>

#include "base/core/DateTime.h"

namespace zipcontainer {

enum class ZipEntryType { File, Folder, SymbolicLink };

// The Unix mode the entry carries (type and permission bits), if it carries one.
std::optional<std::uint32_t> zipUnixMode(const ZipFileInfo& info);
// A folder by its type bits, a stored name ending in "/" or, without
// type bits, its MS-DOS folder attribute; a link by its type bits.
ZipEntryType zipEntryType(const ZipFileInfo& info);
// The permission bits (07777) of the Unix mode, else the kind's default,
// without write bits when the MS-DOS attributes say read-only.
std::uint32_t zipEntryMode(const ZipFileInfo& info);
// The same for an item of a kind known otherwise (a folder whose decoded
// name ends in a backslash).
std::uint32_t zipEntryMode(const ZipFileInfo& info, ZipEntryType type);
// The time the extra fields keep when there is one of years 1 to 9999,
// else the DOS fields read as local time.
DateTime zipEntryDate(const ZipFileInfo& info);
// The method the data is compressed with (a WinZip-AES entry names it in
// its AES field).
std::uint16_t zipEntryMethod(const ZipFileInfo& info);
// A method as a user would look it up: "Deflate64 (9)", "method 42".
std::string zipMethodText(std::uint16_t method);

} // namespace zipcontainer
