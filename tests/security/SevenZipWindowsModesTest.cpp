// A 7z made on Windows stores DOS attributes and no Unix mode: its files
// must not come out executable (a script or a desktop entry from such an
// archive would run on a double-click), whether or not they have a date.

#include "Archive/U7ZArchive.h"
#include "Archive/core/ZipEntry.h"

#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "SevenZipBytes.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t DosReadOnly = 0x01;
constexpr uint32_t DosFolder = 0x10;
constexpr uint32_t DosArchive = 0x20;
// 2023-11-14 22:13:20 UTC as a Windows file time.
constexpr uint64_t FileTime = (1700000000ull + 11644473600ull) * 10000000ull;

// One archive entry and the permission bits it must have once extracted. The expected mode is
// masked by the umask in force when it is checked, so 0666 under a 022 umask means 0644, and a
// folder's 0777 means 0755.
struct Case {
    SevenZipBytes::Entry entry;
    // The mode on disk before the umask.
    mode_t mode;
};

const std::vector<Case>& cases()
{
    // Every file expects read and write only, and loses write when the DOS read-only bit is set.
    // Dated and undated twins check that a missing time leads to the same modes.
    static const std::vector<Case> table = {
        {{"dated.sh", "#!/bin/sh\n", false, DosArchive, FileTime}, 0666},
        {{"undated.sh", "#!/bin/sh\n", false, DosArchive, std::nullopt}, 0666},
        {{"empty.desktop", "", false, DosArchive, FileTime}, 0666},
        {{"readonly.txt", "kept\n", false, DosArchive | DosReadOnly, FileTime}, 0444},
        {{"readonly-undated.txt", "kept\n", false, DosArchive | DosReadOnly, std::nullopt}, 0444},
        {{"folder", "", true, DosFolder, FileTime}, 0777},
        {{"folder/inside.desktop", "[Desktop Entry]\n", false, DosArchive, FileTime}, 0666},
        {{"undated-folder", "", true, DosFolder, std::nullopt}, 0777},
    };
    return table;
}

// The umask can only be read by setting it, so the old mask is taken, put straight back and
// returned.
mode_t umaskNow()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Looks only among the root's direct children and matches the whole stored path, so a folder must
// be asked for with its trailing slash. Returns null when nothing matches.
const ZipEntry* topLevel(const ZipEntry& root, const std::string& path)
{
    const auto& children = root.childEntries();
    const auto found =
        std::find_if(children.begin(), children.end(), [&](const auto& child) { return child->path() == path; });
    return found == children.end() ? nullptr : found->get();
}

void expectModes(const std::string& folder, const std::vector<std::string>& names)
{
    const mode_t mask = umaskNow();
    for (const Case& item : cases()) {
        if (std::find(names.begin(), names.end(), item.entry.name) == names.end())
            continue;
        struct stat facts {};
        // lstat judges a link itself rather than its target.
        ASSERT_EQ(::lstat((folder + "/" + item.entry.name).c_str(), &facts), 0) << item.entry.name;
        // Masking with 07777 keeps the setuid, setgid and sticky bits, so those must be clear as
        // well.
        EXPECT_EQ(facts.st_mode & 07777, item.mode & ~mask) << item.entry.name;
    }
}

class SevenZipWindowsModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<SevenZipBytes::Entry> entries;
        for (const Case& item : cases())
            entries.push_back(item.entry);
        archive = dir.write("windows.7z", SevenZipBytes::storedArchive(entries));
        engine = std::make_unique<U7ZArchive>(archive, root, nullptr, "");
        // listFiles fills root, which topLevel searches in the chosen-entries test.
        engine->listFiles();
        ASSERT_FALSE(engine->archiveError());
    }

    testsupport::TempDir dir;
    std::string archive;
    std::shared_ptr<ZipEntry> root = ZipEntry::rootEntry();
    std::unique_ptr<U7ZArchive> engine;
};

} // namespace

TEST_F(SevenZipWindowsModes, AWholeExtractionGivesFilesNoExecuteBits)
{
    engine->unArchivePath(dir / "whole");
    EXPECT_FALSE(engine->archiveError());
    std::vector<std::string> all;
    for (const Case& item : cases())
        all.push_back(item.entry.name);
    expectModes(dir / "whole", all);
}

TEST_F(SevenZipWindowsModes, ChosenEntriesGetTheSameModes)
{
    const std::vector<std::string> chosen = {"dated.sh", "undated.sh", "readonly.txt", "folder"};
    for (const std::string& name : chosen) {
        const ZipEntry* node = topLevel(*root, name == "folder" ? "folder/" : name);
        ASSERT_NE(node, nullptr) << name;
        engine->unArchivePath(node, dir / "chosen");
        EXPECT_FALSE(engine->archiveError()) << name;
    }
    // folder/inside.desktop was never chosen on its own. It comes out with its folder and must get
    // the same 0666-based mode.
    expectModes(dir / "chosen", {"dated.sh", "undated.sh", "readonly.txt", "folder", "folder/inside.desktop"});
}
