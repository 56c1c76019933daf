#include "Archive/zip/ZipEntryAttributes.h"

#include "base/core/BasicBundle.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zipcontainer {

namespace {

constexpr std::uint32_t TypeMask = 0170000;
constexpr std::uint32_t PermissionMask = 07777;
constexpr std::uint32_t WriteBits = 0222;

constexpr std::array<std::pair<std::uint32_t, ZipEntryType>, 2> TypeBits { {
    { 0040000, ZipEntryType::Folder },
    { 0120000, ZipEntryType::SymbolicLink },
} };

// What an item without a Unix mode gets before the umask.
constexpr std::array<std::pair<ZipEntryType, std::uint32_t>, 3> DefaultModes { {
    { ZipEntryType::File, 0666 },
    { ZipEntryType::Folder, 0777 },
    { ZipEntryType::SymbolicLink, 0777 },
} };

// The "version made by" hosts whose attributes are Unix modes: Unix, BeOS,
// Darwin and AtheOS. Everywhere else the upper half is not a mode even when
// it looks like one (writers on Windows copy in what their C library makes
// up), and only the MS-DOS attributes speak.
constexpr std::array<std::uint16_t, 4> UnixHosts { ZipFormat::HostUnix, 16, 19, 30 };

// The methods of the format's registry, by the names users know them by.
constexpr std::array<std::pair<std::uint16_t, const char*>, 18> MethodNames { {
    { 0, "Stored" },
    { 1, "Shrink" },
    { 2, "Reduce" },
    { 3, "Reduce" },
    { 4, "Reduce" },
    { 5, "Reduce" },
    { 6, "Implode" },
    { 8, "Deflate" },
    { 9, "Deflate64" },
    { 10, "PKWARE DCL Implode" },
    { 12, "BZip2" },
    { 14, "LZMA" },
    { 18, "IBM TERSE" },
    { 19, "IBM LZ77" },
    { 93, "Zstandard" },
    { 95, "XZ" },
    { 96, "JPEG" },
    { 98, "PPMd" },
} };

std::uint32_t upperHalf(const ZipFileInfo& info)
{
    return info.externalAttributes >> 16;
}

} // namespace

std::optional<std::uint32_t> zipUnixMode(const ZipFileInfo& info)
{
    std::uint32_t mode = upperHalf(info);
    const std::uint16_t host = info.versionMadeBy >> 8;
    bool madeOnUnix = std::find(UnixHosts.begin(), UnixHosts.end(), host) != UnixHosts.end();
    if (mode == 0 || !madeOnUnix)
        return std::nullopt;
    return mode;
}

ZipEntryType zipEntryType(const ZipFileInfo& info)
{
    std::uint32_t type = upperHalf(info) & TypeMask;
    for (const auto& [bits, kind] : TypeBits)
        if (type == bits)
            return kind;
    bool endsInSlash = !info.name.empty() && info.name.back() == '/';
    // Without Unix type bits the MS-DOS attributes speak: some writers give
    // a folder no trailing slash.
    bool dosFolder = type == 0 && (info.externalAttributes & ZipFormat::DosFolder);
    return endsInSlash || dosFolder ? ZipEntryType::Folder : ZipEntryType::File;
}

std::uint32_t zipEntryMode(const ZipFileInfo& info)
{
    return zipEntryMode(info, zipEntryType(info));
}

std::uint32_t zipEntryMode(const ZipFileInfo& info, ZipEntryType type)
{
    if (std::optional<std::uint32_t> mode = zipUnixMode(info))
        return *mode & PermissionMask;
    std::uint32_t mode = 0644;
    for (const auto& [kind, kindMode] : DefaultModes)
        if (kind == type)
            mode = kindMode;
    // An item that was read-only where it was made stays so, as it does
    // with the other unzip tools.
    if (type != ZipEntryType::SymbolicLink && (info.externalAttributes & ZipFormat::DosReadOnly))
        mode &= ~WriteBits;
    return mode;
}

DateTime zipEntryDate(const ZipFileInfo& info)
{
    const auto extra = info.modificationTime
                           ? DateTime::fromUnix(*info.modificationTime, info.modificationNanoseconds)
                           : std::nullopt;
    return extra ? *extra : DosDateTime::toLocalDate(info.dosDateTime);
}

std::uint16_t zipEntryMethod(const ZipFileInfo& info)
{
    return info.compressionMethod == ZipFormat::MethodAes && info.aes ? info.aes->method : info.compressionMethod;
}

std::string zipMethodText(std::uint16_t method)
{
    for (const auto& [number, name] : MethodNames)
        if (number == method)
            return std::string(name) + " (" + std::to_string(method) + ")";
    return basicLocalizedString("method") + " " + std::to_string(method);
}

} // namespace zipcontainer
