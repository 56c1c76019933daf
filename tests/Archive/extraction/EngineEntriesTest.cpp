// What every engine does alike with entries the file system makes hard:
// names too long for it, folders chosen alone with their stored modes, and
// 7z entries stored without names. Archives are made at test time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "Archive/ArchiveFactory.h"
#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "Archive/zip/ZipTestTools.h"
#include "support/PaxRecord.h"
#include "support/RequiredTool.h"
#include "support/TarBuilder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Reads the file's raw bytes whole; a file that cannot be opened reads as an empty string, so a
// content check fails rather than throws.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives "no error" when the engine holds none, so every assertion message has text to show.
std::string description(const IArchive& engine)
{
    const auto error = engine.archiveError();
    return error ? error->localizedDescription() : std::string("no error");
}

// Searches the entry tree depth first for a path equal to the one asked, leading slashes ignored;
// folders are asked for with their trailing slash, as in "top/". Answers the first match in that
// order, or nullptr.
const ZipEntry* find(const ZipEntry& node, const std::string& path)
{
    for (const auto& child : node.childEntries()) {
        std::string own = child->path();
        while (!own.empty() && own.front() == '/')
            own.erase(own.begin());
        if (own == path)
            return child.get();
        if (const ZipEntry* found = find(*child, path))
            return found;
    }
    return nullptr;
}

// Answers std::system's raw status; callers take only 0 as success.
int shell(const std::string& command)
{
    return std::system(command.c_str());
}

// 32767 letters, the one name every long-name archive stores; the expected error text is built
// from it too.
const std::string kLongName(32767, 'a');

// One way to produce an archive holding kLongName; tool names the program the maker needs, and is
// empty when the archive is assembled in memory.
struct LongNameArchive {
    const char* label;
    const char* archive;
    const char* tool;
    // Writes the archive holding the long name, then "ok.txt", in the folder.
    std::function<bool(testsupport::TempDir&, const std::string& path)> make;
};

const LongNameArchive kLongNameArchives[] = {
    {"zip", "a.zip", "python3",
     [](testsupport::TempDir& dir, const std::string& path) {
         return ziptest::runPython(dir.path(), "import zipfile\n"
                                               "with zipfile.ZipFile('" + path + "', 'w') as z:\n"
                                               "    z.writestr('a' * 32767, 'long')\n"
                                               "    z.writestr('ok.txt', 'ok')\n") == 0;
     }},
    {"7z", "a.7z", "7zz",
     [](testsupport::TempDir& dir, const std::string& path) {
         // ok.txt has to exist on disk for the second 7zz call, while the long-named entry is read
         // from stdin and named by -si, so no file of that name is ever made.
         dir.write("ok.txt", "ok");
         return shell("cd '" + dir.path() + "' && printf long | 7zz a -bd '" + path + "' -si" + kLongName +
                      " >/dev/null && 7zz a -bd '" + path + "' ok.txt >/dev/null") == 0;
     }},
    {"GNU tar", "a.tar", "",
     [](testsupport::TempDir& dir, const std::string& path) {
         // GNU form: an @LongLink entry of type 'L' carries the full name with a trailing NUL, and
         // the header after it holds only its first 100 characters.
         dir.write(fs::path(path).filename().string(), testsupport::tarOf({{"././@LongLink", 'L', kLongName + '\0'},
                                                                  {kLongName.substr(0, 100), '0', "long"},
                                                                  {"ok.txt", '0', "ok"}}));
         return true;
     }},
    {"pax tar", "b.tar", "",
     [](testsupport::TempDir& dir, const std::string& path) {
         // pax form: an 'x' header's path record gives the long name, which the archive's reader
         // is expected to use over the "short" name in the next header.
         dir.write(fs::path(path).filename().string(), testsupport::tarOf({{"PaxHeader", 'x', testsupport::paxRecord("path", kLongName)},
                                                                  {"short", '0', "long"},
                                                                  {"ok.txt", '0', "ok"}}));
         return true;
     }},
};

} // namespace

// For each format, lists the archive, finds the long name as an entry, then expects the same
// too-long message from a whole extraction and from one of that entry alone.
TEST(EngineEntries, ANameTooLongIsListedAndItsExtractionSaysWhy)
{
    for (const LongNameArchive& format : kLongNameArchives) {
        SCOPED_TRACE(format.label);
        // An empty tool string means the archive is built in memory and needs no outside program.
        if (*format.tool)
            COFFER_REQUIRE_TOOL(format.tool);
        testsupport::TempDir dir;
        const std::string archive = dir / format.archive;
        ASSERT_TRUE(format.make(dir, archive));
        auto root = ZipEntry::rootEntry();
        auto engine = ArchiveFactory::makeArchive(archive, root, nullptr, "");
        ASSERT_TRUE(engine);
        engine->listFiles();
        ASSERT_FALSE(engine->archiveError()) << description(*engine);
        const ZipEntry* entry = find(*root, kLongName);
        ASSERT_NE(entry, nullptr);
        const std::string expected = "Failed to create file " + kLongName + ": its name is too long for this file system";

        engine->unArchivePath(dir / "all");
        EXPECT_EQ(description(*engine), expected);
        // The whole extraction goes on past the failing entry: ok.txt, stored after it, is still
        // written.
        EXPECT_EQ(readFile(dir / "all/ok.txt"), "ok");

        engine->unArchivePath(entry, dir / "one");
        EXPECT_EQ(description(*engine), expected);
    }
}

// Packs src/top, with top at 0750 and top/ro at 0555, then extracts everything, top alone and ro
// alone; every copy of ro must come out 0555 with its file readable, and every copy of top 0750.
TEST(EngineEntries, AChosenFolderKeepsItsStoredModeAsInAWholeExtraction)
{
    struct Format {
        const char* archive;
        const char* tool;
        const char* command;
    };
    const Format formats[] = {
        {"a.zip", "zip", "zip -qr ../a.zip top"},
        {"a.7z", "7zz", "7zz a -bd ../a.7z top >/dev/null"},
        {"a.rar", "rar", "rar a -idq ../a.rar top"},
        {"a.tar", "tar", "tar cf ../a.tar top"},
    };
    testsupport::TempDir dir;
    // The file is written before the chmod below takes write away from ro.
    dir.write("src/top/ro/f.txt", "f");
    ::chmod((dir / "src/top/ro").c_str(), 0555);
    ::chmod((dir / "src/top").c_str(), 0750);
    for (const Format& format : formats) {
        SCOPED_TRACE(format.archive);
        COFFER_REQUIRE_TOOL(format.tool);
        ASSERT_EQ(shell("cd '" + (dir / "src") + "' && " + format.command), 0);
        auto root = ZipEntry::rootEntry();
        auto engine = ArchiveFactory::makeArchive(dir / format.archive, root, nullptr, "");
        engine->listFiles();
        ASSERT_FALSE(engine->archiveError()) << description(*engine);
        const ZipEntry* top = find(*root, "top/");
        const ZipEntry* readOnly = find(*root, "top/ro/");
        ASSERT_NE(top, nullptr);
        ASSERT_NE(readOnly, nullptr);
        // One output folder per format, so read-only folders left by an earlier format are never
        // written into again.
        const std::string out = dir / ("out-" + std::string(format.archive));
        engine->unArchivePath(out + "/all");
        engine->unArchivePath(top, out + "/top");
        engine->unArchivePath(readOnly, out + "/ro");
        EXPECT_FALSE(engine->archiveError()) << description(*engine);
        // A chosen folder lands straight under its destination: choosing ro gives out/ro/ro, and
        // choosing top gives out/top/top/ro.
        for (const std::string& folder : {out + "/all/top/ro", out + "/top/top/ro", out + "/ro/ro"}) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
            EXPECT_EQ(st.st_mode & 0777, 0555u) << folder;
            EXPECT_EQ(readFile(folder + "/f.txt"), "f") << folder;
        }
        for (const std::string& folder : {out + "/all/top", out + "/top/top"}) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
            EXPECT_EQ(st.st_mode & 0777, 0750u) << folder;
        }
    }
}

// Two entries piped in with -si and no name; the engine names them after the archive less ".7z",
// "notes.txt" and then "notes.txt 2".
TEST(EngineEntries, SevenZipEntriesWithoutNamesAreNamedAfterTheArchive)
{
    COFFER_REQUIRE_TOOL("7zz");
    testsupport::TempDir dir;
    const std::string archive = dir / "notes.txt.7z";
    ASSERT_EQ(shell("cd '" + dir.path() + "' && printf one | 7zz a -bd notes.txt.7z -si >/dev/null && "
                    "printf two | 7zz a -bd notes.txt.7z -si >/dev/null"), 0);
    auto root = ZipEntry::rootEntry();
    auto engine = ArchiveFactory::makeArchive(archive, root, nullptr, "");
    engine->listFiles();
    ASSERT_FALSE(engine->archiveError()) << description(*engine);
    ASSERT_NE(find(*root, "notes.txt"), nullptr);
    const ZipEntry* second = find(*root, "notes.txt 2");
    ASSERT_NE(second, nullptr);

    engine->unArchivePath(dir / "all");
    EXPECT_FALSE(engine->archiveError()) << description(*engine);
    EXPECT_EQ(readFile(dir / "all/notes.txt"), "one");
    EXPECT_EQ(readFile(dir / "all/notes.txt 2"), "two");
    // Extracted alone, the second entry keeps the same derived name.
    engine->unArchivePath(second, dir / "one");
    EXPECT_FALSE(engine->archiveError()) << description(*engine);
    EXPECT_EQ(readFile(dir / "one/notes.txt 2"), "two");
}
