/*
 * Checks the extension-based path tests and extension tables of USupportFile. A table pairing each
 * path test with its name lets one test ask every test about every sample path and compare the
 * answers with the set of names expected to say true. A second test checks that the archive table
 * is exactly the union of the six per-format tables, and that lookups by extension match only
 * exact keys. A third races eight threads on the first call to the image table and checks they all
 * get one object.
 */
#include "filetypes/USupportFile.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Carrying the name lets the expected sets refer to a test by string and lets a failure say which
// test answered wrongly.
struct PathTest {
    const char* name;
    bool (*test)(std::string_view);
};

const PathTest pathTests[] = {
    {"isZip", USupportFile::isZip},
    {"isRar", USupportFile::isRar},
    {"isGZ", USupportFile::isGZ},
    {"isTar", USupportFile::isTar},
    {"isBZ2", USupportFile::isBZ2},
    {"is7Z", USupportFile::is7Z},
    {"isArchive", USupportFile::isArchive},
    {"isSystemPreview", USupportFile::isSystemPreview},
    {"isSystemEdit", USupportFile::isSystemEdit},
    {"isDocumentView", USupportFile::isDocumentView},
    {"isMoveMedia", USupportFile::isMoveMedia},
    {"isFFMPEGMedia", USupportFile::isFFMPEGMedia},
    {"isMusicMedia", USupportFile::isMusicMedia},
};

} // namespace

// Every path test is asked about every name; the ones listed must answer
// true and all the others false.
TEST(USupportFile, EachPathTestAnswersForTheLowerCasedLastExtension)
{
    // Only the last extension of the last path component counts: "x.tar.gz" is GZ and not Tar, and
    // "dir.zip/notes" matches nothing.
    const std::pair<const char*, std::set<std::string>> cases[] = {
        {"README", {}},
        {"a.", {}},
        {".bashrc", {}},
        {"dir.zip/notes", {}},
        {"PHOTO.JPG", {"isSystemPreview"}},
        {"DATA.ZIP", {"isZip", "isArchive"}},
        {"a.rar", {"isRar", "isArchive"}},
        {"a.tgz", {"isGZ", "isArchive"}},
        {"x.tar.gz", {"isGZ", "isArchive"}},
        {"a.tar", {"isTar", "isArchive"}},
        {"a.tbz2", {"isBZ2", "isArchive"}},
        {"backup/a.7Z", {"is7Z", "isArchive"}},
        {"scan.tiff", {"isSystemPreview", "isSystemEdit"}},
        {"Letter.RTF", {"isSystemEdit", "isDocumentView"}},
        {"sheet.xlsx", {"isDocumentView"}},
        {"song.wav", {"isMoveMedia", "isMusicMedia"}},
        {"clip.3gp", {"isMoveMedia", "isFFMPEGMedia"}},
        {"movie.MKV", {"isFFMPEGMedia"}},
        {"setup.exe", {}},
    };
    // An empty expected set means every path test must answer false for that name.
    for (const auto& [path, expected] : cases)
        for (const PathTest& t : pathTests)
            EXPECT_EQ(t.test(path), expected.contains(t.name)) << t.name << "(\"" << path << "\")";
}

TEST(USupportFile, TablesHoldEachKeyOnceAndLookUpsByExtensionAreExact)
{
    EXPECT_EQ(USupportFile::textExtension().size(), 53u); // "resx" once
    EXPECT_EQ(USupportFile::mediasExtension().size(), 11u); // "wav" once

    const auto archives = USupportFile::archiveExtension();
    // Each key must be in the archive table and the sizes must match, so the six tables hold no
    // key twice between them and the archive table holds nothing else.
    std::size_t parts = 0;
    for (auto table : {USupportFile::zipExtensions, USupportFile::rarExtensions, USupportFile::gzipExtensions,
                       USupportFile::tarExtensions, USupportFile::bz2Extensions, USupportFile::archive7ZExtensions})
        for (const std::string& ext : table()) {
            EXPECT_TRUE(archives.contains(ext)) << ext;
            ++parts;
        }
    EXPECT_EQ(archives.size(), parts);

    // The by-extension lookup takes a bare lower-case key as stored, unlike isSystemPreview, which
    // lower-cases a whole name and takes its extension.
    EXPECT_TRUE(USupportFile::isSystemPreviewByExtension("png"));
    EXPECT_FALSE(USupportFile::isSystemPreviewByExtension("PNG"));
    EXPECT_FALSE(USupportFile::isSystemPreviewByExtension("a.png"));
    EXPECT_TRUE(USupportFile::isSystemPreview("A.PNG"));

    const auto icons = USupportFile::directlyDisplayType();
    EXPECT_EQ(icons.at("hlv"), "video.png");
    EXPECT_EQ(icons.at("aif"), "audio.png");
}

// ctest runs each test in a process of its own, so the threads here make
// the very first calls.
TEST(USupportFile, ImageTableIsOneObjectEvenWhenFirstAskedFromManyThreads)
{
    constexpr int threadCount = 8;
    // The latch holds every thread until all eight have arrived, so their first calls to
    // imageExtension overlap as closely as possible.
    std::latch start(threadCount);
    std::vector<const USupportFile::ExtensionSet*> seen(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = &USupportFile::imageExtension();
        });
    for (std::thread& t : threads)
        t.join();

    const auto* first = &USupportFile::imageExtension();
    for (const auto* table : seen)
        EXPECT_EQ(table, first);
    EXPECT_EQ(first->size(), 8u);
    EXPECT_TRUE(first->contains("tif"));
}
