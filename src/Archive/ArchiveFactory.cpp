/*
 * Maps an archive's file name to its kind by extension and builds the engine for that kind. One
 * table holds, per kind, the name, the extension set and a constructor adapter; lookups by
 * extension scan the rows in order and the first set holding the extension wins, while lookups by
 * kind scan for the matching row.
 */
#include "Archive/ArchiveFactory.h"

#include "Archive/stream/Bz2Manager.h"
#include "Archive/U7ZArchive.h"
#include "Archive/stream/UGZipArchive.h"
#include "Archive/rar/URarArchive.h"
#include "Archive/tar/UTarManager.h"
#include "Archive/zip/UZipArchive.h"
#include "base/files/FileUtil.h"
#include "filetypes/USupportFile.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ArchiveFactory {

namespace {

using Maker = std::unique_ptr<ArchiveBase> (*)(const std::string&, std::shared_ptr<ZipEntry>, IActionProgress*,
                                               const std::string&, uint64_t);

// Turns each engine's constructor into a plain function of the one Maker type, so engines of
// different classes fit in one table.
template <typename Engine>
std::unique_ptr<ArchiveBase> make(const std::string& path, std::shared_ptr<ZipEntry> root, IActionProgress* delegate,
                                  const std::string& password, uint64_t fileEncoding)
{
    return std::make_unique<Engine>(path, std::move(root), delegate, password, fileEncoding);
}

struct Engine {
    ArchiveKind kind;
    const char* name;
    // Returns the kind's extension set; called afresh at each lookup.
    USupportFile::ExtensionSet (*extensions)();
    Maker maker; // nullptr while the engine is not built
};

// The order of the rows is the order in which kinds are tried.
const std::array<Engine, 6> engines = {{
    {ArchiveKind::Zip, "zip", USupportFile::zipExtensions, make<UZipArchive>},
    {ArchiveKind::Rar, "rar", USupportFile::rarExtensions, make<URarArchive>},
    {ArchiveKind::GZip, "gzip", USupportFile::gzipExtensions, make<UGZipArchive>},
    {ArchiveKind::Tar, "tar", USupportFile::tarExtensions, make<UTarManager>},
    {ArchiveKind::BZip2, "bzip2", USupportFile::bz2Extensions, make<Bz2Manager>},
    {ArchiveKind::SevenZip, "7z", USupportFile::archive7ZExtensions, make<U7ZArchive>},
}};

// Linear search; null for a kind with no row, which kindName turns into an empty string.
const Engine* engineFor(ArchiveKind kind)
{
    for (const Engine& e : engines)
        if (e.kind == kind)
            return &e;
    return nullptr;
}

} // namespace

std::optional<ArchiveKind> kindForPath(std::string_view path)
{
    std::string ext = FileUtil::getFileExtension(path);
    // Each byte is lower-cased through unsigned char, so "ZIP" and "zip" match alike.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const Engine& e : engines)
        if (e.extensions().contains(ext))
            return e.kind;
    return std::nullopt;
}

const char* kindName(ArchiveKind kind)
{
    const Engine* e = engineFor(kind);
    return e ? e->name : "";
}

bool isArchive(std::string_view path)
{
    return kindForPath(path).has_value();
}

std::unique_ptr<ArchiveBase> makeArchive(const std::string& path, std::shared_ptr<ZipEntry> rootEntry,
                                         IActionProgress* actionDelegate, const std::string& password,
                                         uint64_t fileEncoding)
{
    const auto kind = kindForPath(path);
    const Engine* e = kind ? engineFor(*kind) : nullptr;
    // Null for a name of no known kind or a row with no maker; the root entry is moved on only
    // when an engine is made.
    if (!e || !e->maker)
        return nullptr;
    return e->maker(path, std::move(rootEntry), actionDelegate, password, fileEncoding);
}

} // namespace ArchiveFactory
