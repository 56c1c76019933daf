#pragma once
// The target of a symbolic link in a rar 4 archive, read from the archive
// file itself.
//
// Why: rar 4 keeps a link's target as the entry's data, and the library
// hands it over only by making the link, which it refuses for a target that
// leaves the folder the link is in. Every other link reaches the extraction
// driver, whose one rule makes links wherever they point and writes nothing
// through them; these must too, or a rar 4 archive would be the one format
// whose links depend on where they point.
//
// Only what the library would read as it is can be read here: a stored,
// unencrypted link, whole in a single-volume archive whose headers are not
// encrypted. Anything else answers why not.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace Rar4LinkTarget {

// What was read: the target, or why none could be (a cause to show).
using Result = std::variant<std::string, const char*>;

// The link of the archive's `index`th file header (from 0), which must be
// the one the library read: of that checksum and size.
Result read(const std::string& archivePath, size_t index, uint32_t crc, uint64_t size);

} // namespace Rar4LinkTarget
