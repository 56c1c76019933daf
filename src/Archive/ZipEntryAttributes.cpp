/*
 * Derives an entry's kind, permission bits and date from its central-directory record. The Unix
 * mode is the upper 16 bits of the external attributes. When no usable mode is found, the kind
 * comes from a trailing "/" in the name and the permissions from a default for each kind. A stored
 * modification time in seconds is used before the DOS date and time.
 */
#include "Archive/ZipEntryAttributes.h"

#include <array>
#include <utility>

namespace zipcontainer {

namespace {

constexpr std::uint32_t TypeMask = 0170000;
constexpr std::uint32_t PermissionMask = 07777;

constexpr std::array<std::pair<std::uint32_t, ZipEntryType>, 2> TypeBits { {
    { 0040000, ZipEntryType::Folder },
    { 0120000, ZipEntryType::SymbolicLink },
} };

constexpr std::array<std::pair<ZipEntryType, std::uint32_t>, 3> DefaultModes { {
    { ZipEntryType::File, 0644 },
    { ZipEntryType::Folder, 0755 },
    { ZipEntryType::SymbolicLink, 0777 },
} };

std::uint32_t upperHalf(const ZipFileInfo& info)
{
    return info.externalAttributes >> 16;
}

} // namespace

std::optional<std::uint32_t> zipUnixMode(const ZipFileInfo& info)
{
    std::uint32_t mode = upperHalf(info);
    bool madeOnUnix = info.versionMadeBy >> 8 == ZipFormat::HostUnix;
    // A zero mode is never used. From a host other than Unix, the bits count only when they carry
    // a file type: 0100644 is taken, while a bare 0644 falls back to the defaults.
    if (mode == 0 || (!madeOnUnix && (mode & TypeMask) == 0))
        return std::nullopt;
    return mode;
}

ZipEntryType zipEntryType(const ZipFileInfo& info)
{
    std::uint32_t type = upperHalf(info) & TypeMask;
    for (const auto& [bits, kind] : TypeBits)
        if (type == bits)
            return kind;
    // Type bits of a regular file, or none, fall through to the name test.
    return !info.name.empty() && info.name.back() == '/' ? ZipEntryType::Folder : ZipEntryType::File;
}

std::uint32_t zipEntryMode(const ZipFileInfo& info)
{
    if (std::optional<std::uint32_t> mode = zipUnixMode(info))
        return *mode & PermissionMask;
    ZipEntryType type = zipEntryType(info);
    for (const auto& [kind, mode] : DefaultModes)
        if (kind == type)
            return mode;
    // For a kind the table does not hold.
    return 0644;
}

std::chrono::system_clock::time_point zipEntryDate(const ZipFileInfo& info)
{
    // The stored seconds are counted from the system clock's epoch, with no local-time conversion.
    if (info.modificationTime)
        return std::chrono::system_clock::time_point(std::chrono::seconds(*info.modificationTime));
    return DosDateTime::toLocalDate(info.dosDateTime);
}

} // namespace zipcontainer
