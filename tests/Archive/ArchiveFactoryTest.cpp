/*
 * Checks how ArchiveFactory picks an archive kind from a path's extension, and that makeArchive
 * returns null for a path of no known kind.
 */
#include "Archive/ArchiveFactory.h"
#include "Archive/core/ZipEntry.h"

#include <gtest/gtest.h>

TEST(ArchiveFactory, KindByLowerCasedExtension)
{
    // Case does not matter, and compound endings such as .tar.gz or .tbz2 map to their compressed
    // kind. A bare name, or an extension that belongs only to a parent folder, gives none.
    const std::pair<const char*, std::optional<ArchiveKind>> cases[] = {
        {"a.zip", ArchiveKind::Zip},          {"Comic.CBZ", ArchiveKind::Zip},     {"App.ipa", ArchiveKind::Zip},
        {"a.rar", ArchiveKind::Rar},          {"b.part1.rar", ArchiveKind::Rar},   {"c.cbr", ArchiveKind::Rar},
        {"x.tar.gz", ArchiveKind::GZip},      {"x.tgz", ArchiveKind::GZip},        {"x.gzip", ArchiveKind::GZip},
        {"x.tar", ArchiveKind::Tar},          {"x.tar.bz2", ArchiveKind::BZip2},   {"x.tbz2", ArchiveKind::BZip2},
        {"x.tbz", ArchiveKind::BZip2},        {"x.bz", ArchiveKind::BZip2},        {"x.7z", ArchiveKind::SevenZip},
        {"notes.txt", std::nullopt},          {"zip", std::nullopt},               {"dir.zip/file", std::nullopt},
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(ArchiveFactory::kindForPath(path), kind) << path;
        EXPECT_EQ(ArchiveFactory::isArchive(path), kind.has_value()) << path;
    }
    EXPECT_EQ(ArchiveFactory::makeArchive("notes.txt", ZipEntry::rootEntry(), nullptr, ""), nullptr);
}
