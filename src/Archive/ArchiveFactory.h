#pragma once
// Chooses the engine of an archive by the lower-cased extension of its
// name, trying the kinds in the fixed order zip, rar, gzip, tar, bzip2, 7z.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Archive/core/ArchiveBase.h"

enum class ArchiveKind { Zip, Rar, GZip, Tar, BZip2, SevenZip };

namespace ArchiveFactory {

std::optional<ArchiveKind> kindForPath(std::string_view path);
// "zip", "rar", "gzip", "tar", "bzip2", "7z"
const char* kindName(ArchiveKind kind);
// Whether any kind reads this name.
bool isArchive(std::string_view path);

// The engine for the archive, or nothing when no engine reads its kind (yet).
std::unique_ptr<ArchiveBase> makeArchive(const std::string& path, std::shared_ptr<ZipEntry> rootEntry,
                                         IActionProgress* actionDelegate, const std::string& password,
                                         uint64_t fileEncoding = ArchiveBase::NoEncoding);

} // namespace ArchiveFactory
