// Extraction: result names, the staging folder, a move that fails, and
// closing the window afterwards.

#include "document/DocumentScenario.h"

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "appcore/Preferences.h"
#include "base/files/FileUtil.h"
#include "platform/UserDefaults.h"
#include "support/LeftoverStaging.h"
#include "support/OtherUser.h"
#include "support/RequiredTool.h"
#include "support/TarBuilder.h"
#include "support/WorkerProcess.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace doctest {
namespace {

class ExtractionTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        Preferences::savegetIsCloseWindowExtractByAppValue(false);
    }
};

TEST_F(ExtractionTest, ASingleFileTakesAFreeNameAndNoFolder)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "a.zip", {{"a.txt", "one"}});
    open(dir / "a.zip");
    doc->unArchive();
    settle();
    doc->unArchive();
    settle();
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"a 2.txt", "a.txt", "a.zip"}));
    EXPECT_EQ(readFile(dir / "a 2.txt"), "one");
    EXPECT_EQ(shell.revealed, (std::vector<std::string>{dir / "a.txt", dir / "a 2.txt"}));
}

TEST_F(ExtractionTest, ResultsAreNamedAfterWhatWasChosen)
{
    COFFER_REQUIRE_TOOL("python3");
    const std::vector<std::pair<std::string, std::string>> content = {
        {"docs/", ""}, {"docs/a.txt", "a"}, {"docs/b.txt", "b"}, {"readme", "r"}, {"notes", "n"}};
    struct Case {
        const char* what;
        std::vector<std::string> selected; // empty: the whole archive
        int column;
        std::string result;
        std::vector<std::string> inside; // for a folder
    };
    const Case cases[] = {
        {"the whole archive", {}, 0, "photos", {"docs", "notes", "readme"}},
        {"one folder", {"docs"}, 0, "docs", {"a.txt", "b.txt"}},
        {"two files in a folder", {"docs/a.txt", "docs/b.txt"}, 1, "docs", {"a.txt", "b.txt"}},
        {"two top-level files", {"readme", "notes"}, 0, "photos", {"notes", "readme"}},
        {"one file", {"docs/b.txt"}, 1, "b.txt", {}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir here;
        makeZip(here / "photos.zip", content);
        doc = makeDocument();
        open(here / "photos.zip");
        if (c.selected.empty()) {
            doc->unArchive();
        } else {
            std::vector<std::shared_ptr<ZipEntry>> entries;
            for (const auto& path : c.selected)
                entries.push_back(entry(path));
            select(c.column, entries);
            doc->unArchiveSelectedItem();
        }
        settle();
        EXPECT_EQ(listFolder(here.path()), (std::vector<std::string>{c.result, "photos.zip"})) << c.what;
        if (!c.inside.empty()) {
            EXPECT_EQ(listFolder(here / c.result), c.inside) << c.what;
        }
    }
}

// Files chosen across a compressed tar come out of one run of the engine,
// the later member chosen first, as from a zip.
TEST_F(ExtractionTest, ChosenFilesOfACompressedTarComeOutTogether)
{
    COFFER_REQUIRE_TOOL("gzip");
    const std::string tar = testsupport::tarOf(
        {{"docs/", '5'}, {"docs/a.txt", '0', "a"}, {"docs/b.txt", '0', "b"}, {"readme", '0', "r"}});
    dir.write("photos.tar", tar);
    ASSERT_EQ(std::system(("gzip -n '" + (dir / "photos.tar") + "'").c_str()), 0);
    open(dir / "photos.tar.gz");
    select(1, std::vector<std::shared_ptr<ZipEntry>> {entry("docs/b.txt"), entry("docs/a.txt")});
    doc->unArchiveSelectedItem();
    settle();
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string> {"docs", "photos.tar.gz"}));
    EXPECT_EQ(listFolder(dir / "docs"), (std::vector<std::string> {"a.txt", "b.txt"}));
    EXPECT_EQ(readFile(dir / "docs/a.txt"), "a");
    EXPECT_EQ(readFile(dir / "docs/b.txt"), "b");
}

TEST_F(ExtractionTest, AnArchiveHoldingItsOwnFolderGivesThatFolder)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "photos.zip", {{"photos/", ""}, {"photos/p.png", "png"}});
    open(dir / "photos.zip");
    EXPECT_EQ(window.selectedRow, size_t(0)) << "the first row is selected after loading";
    window.selectedRow.reset();
    doc = makeDocument();
    testsupport::TempDir other;
    makeZip(other / "files.zip", {{"a.txt", "a"}, {"b/", ""}});
    open(other / "files.zip");
    EXPECT_EQ(window.selectedRow, size_t(0)) << "a file standing first is selected as a folder is";
    doc = makeDocument();
    open(dir / "photos.zip");
    doc->unArchive();
    settle();
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"photos", "photos.zip"}));
    EXPECT_EQ(listFolder(dir / "photos"), std::vector<std::string>{"p.png"});
}

TEST_F(ExtractionTest, NamesOfTheWholeArchive)
{
    const std::pair<const char*, const char*> cases[] = {
        {"photos.zip", "photos"},        {"backup.tar.gz", "backup"},     {"backup.tgz", "backup"},
        {"set.part1.rar", "set"},        {"set.part1.zip", "set.part1"}, {"notes.2019.zip", "notes.2019"},
        {"Backup.TAR.bz2", "Backup"},
    };
    for (const auto& [file, name] : cases) {
        doc = makeDocument();
        open(dir.write(file, "not really an archive"));
        EXPECT_EQ(doc->getZipEntryName(*doc->rootEntry()), name) << file;
    }
}

TEST_F(ExtractionTest, NoStagingFolderIsLeftBehind)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "good.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    makeZip(dir / "empty.zip", {});
    // A stored entry whose bytes no longer match its checksum.
    makeZip(dir / "broken.zip", {{"c.txt", std::string(4096, 'c')}});
    std::string broken = readFile(dir / "broken.zip");
    broken[40] ^= 0x55;
    dir.write("broken.zip", broken);

    struct Case {
        const char* archive;
        bool cancel;
    };
    for (const Case c : {Case{"good.zip", false}, Case{"good.zip", true}, Case{"broken.zip", false},
                         Case{"empty.zip", false}}) {
        testsupport::TempDir out;
        std::filesystem::copy_file(dir / c.archive, out / c.archive);
        doc = makeDocument();
        open(out / c.archive);
        if (c.cancel)
            sheet.onBegin = [this] { doc->cancelThread(); };
        doc->unArchive();
        settle();
        sheet.onBegin = nullptr;
        EXPECT_TRUE(hiddenIn(out.path()).empty()) << c.archive << (c.cancel ? " cancelled" : "");
    }
}

TEST_F(ExtractionTest, AStagingFolderLeftByAKilledExtractionGoesWithTheNext)
{
    COFFER_REQUIRE_TOOL("python3");
    testsupport::TempDir out;
    makeZip(out / "good.zip", {{"a.txt", "a"}});
    const std::string leftover = testsupport::makeLeftoverStaging(out.path());
    ASSERT_FALSE(leftover.empty());
    open(out / "good.zip");
    doc->unArchive();
    settle();
    EXPECT_EQ(listFolder(out.path()), (std::vector<std::string>{"a.txt", "good.zip"}));
}

TEST_F(ExtractionTest, AFreeNameTooLongForAFolderIsShortened)
{
    COFFER_REQUIRE_TOOL("python3");
    // The longest name a folder takes is already there: its free name one
    // longer than that is cut to fit instead of failing the move.
    const std::string longest = std::string(251, 'x') + ".txt";
    makeZip(dir / "long.zip", {{longest, "keep me"}});
    dir.write(longest, "was here first");
    open(dir / "long.zip");
    doc->unArchive();
    settle();

    const std::string shortened = std::string(249, 'x') + " 2.txt";
    EXPECT_EQ(readFile(dir / shortened), "keep me");
    EXPECT_EQ(readFile(dir / longest), "was here first");
    EXPECT_TRUE(hiddenIn(dir.path()).empty());
    EXPECT_TRUE(alerts.messages.empty());
}

TEST_F(ExtractionTest, WhatIsExtractedBesideTheArchiveFollowsTheUmask)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "basic.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    const mode_t mask = ::umask(022);
    open(dir / "basic.zip");
    doc->unArchive();
    settle();
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "basic").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A whole extraction closes the window, once something showed the user
// where the files went: with no file manager, the window stays and its
// status line says where.
TEST_F(ExtractionTest, TheWindowClosesAfterAWholeExtractionOnly)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "two.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    struct Case {
        const char* what;
        std::optional<bool> preference; // nothing: as stored by default
        bool selection;
        bool fileManager;
        bool answersLater;
        bool closed;
    };
    const Case cases[] = {
        {"whole, by default", std::nullopt, false, true, false, true},
        {"whole, preference off", false, false, true, false, false},
        {"a selection", std::nullopt, true, true, false, false},
        {"whole, no file manager", std::nullopt, false, false, false, false},
        {"whole, a file manager answering later", std::nullopt, false, true, true, true},
        {"whole, no file manager, told later", std::nullopt, false, false, true, false},
    };
    for (const Case& c : cases) {
        testsupport::TempDir out;
        std::filesystem::copy_file(dir / "two.zip", out / "two.zip");
        platform::UserDefaults::standardUserDefaults().removeObjectForKey("isCloseWindowExtractByApp");
        if (c.preference)
            Preferences::savegetIsCloseWindowExtractByAppValue(*c.preference);
        window.closed = false;
        window.status.clear();
        shell.takes = c.fileManager;
        shell.answersLater = c.answersLater;
        doc = makeDocument();
        open(out / "two.zip");
        if (c.selection) {
            select(0, std::vector{entry("a.txt")});
            doc->unArchiveSelectedItem();
        } else {
            doc->unArchive();
        }
        settle();
        EXPECT_TRUE(std::filesystem::exists(out / (c.selection ? "a.txt" : "two"))) << c.what;
        EXPECT_EQ(window.closed, c.closed) << c.what;
        if (!c.fileManager) {
            EXPECT_NE(window.status.find(out / "two"), std::string::npos) << c.what << ": " << window.status;
        }
    }
}

TEST_F(ExtractionTest, ACancelledExtractionClosesNothingAndShowsNothing)
{
    COFFER_REQUIRE_TOOL("zip");
    dir.write("src/a.txt", "x");
    ASSERT_EQ(run("cd " + quote(dir / "src") + " && zip -q -P pw " + quote(dir / "data.zip") + " a.txt"), 0);
    platform::UserDefaults::standardUserDefaults().removeObjectForKey("isCloseWindowExtractByApp");
    open(dir / "data.zip");
    alerts.answers = {"pw"};
    alerts.onAsk = [this] { doc->cancelThread(); };
    doc->unArchive();
    settle();
    EXPECT_FALSE(window.closed);
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"data.zip", "src"}));
    EXPECT_EQ(sheet.events.back(), "end 0");
}

// Without a file manager the status line says where a result went, until
// the next extraction: one cancelled says it wrote nothing, and one that
// failed leaves the line to the selection, never to the earlier result.
TEST_F(ExtractionTest, TheStatusLineNeverKeepsAnEarlierResult)
{
    COFFER_REQUIRE_TOOL("python3");
    // b.txt is packed with a method the reader does not know: the whole
    // archive fails, a.txt alone does not.
    ASSERT_TRUE(testsupport::makeZipWithAnUnreadableEntry(dir / "mixed.zip"));
    struct Case {
        const char* name;
        bool cancel;
    };
    for (const Case c : {Case{"cancelled", true}, Case{"failed", false}}) {
        SCOPED_TRACE(c.name);
        (void)std::filesystem::remove(dir / "a.txt");
        alerts.messages.clear();
        doc = makeDocument();
        shell.takes = false;
        open(dir / "mixed.zip");
        select(0, std::vector{entry("a.txt")});
        doc->unArchiveSelectedItem();
        settle();
        ASSERT_EQ(window.status, "Written to " + dir / "a.txt");

        if (c.cancel)
            sheet.onBegin = [this] { doc->cancelThread(); };
        doc->unArchive();
        settle();
        sheet.onBegin = nullptr;
        EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"a.txt", "mixed.zip"}));
        if (c.cancel) {
            EXPECT_EQ(window.status, "Cancelled: nothing was written.");
            EXPECT_TRUE(alerts.messages.empty());
        } else {
            EXPECT_EQ(window.status, FileUtil::formatSize(entry("a.txt")->compressedSize()) + "/100B - a.txt");
            EXPECT_EQ(alerts.messages.size(), 1u);
        }
    }
}

TEST_F(ExtractionTest, ErrorsOfASelectionAreShownToo)
{
    COFFER_REQUIRE_TOOL("zip");
    dir.write("src/a.txt", "x");
    ASSERT_EQ(run("cd " + quote(dir / "src") + " && zip -q -P pw " + quote(dir / "data.zip") + " a.txt"), 0);
    open(dir / "data.zip");
    alerts.answers = {"wrong"};
    select(0, std::vector{entry("a.txt")});
    doc->unArchiveSelectedItem();
    settle();
    ASSERT_EQ(alerts.messages.size(), 1u);
    // The engine's text as it stands, cause included, under the word that
    // nothing was extracted. One wrong password in 256 passes the
    // traditional check byte and meets the CRC instead.
    EXPECT_EQ(alerts.messages[0].title, "Nothing was extracted from “data.zip”.");
    const std::string& shown = alerts.messages[0].information;
    EXPECT_TRUE(shown == archiveWrongPasswordError("a.txt").localizedDescription() ||
                shown == archiveDamagedEntryError("a.txt").localizedDescription())
        << shown;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_TRUE(hiddenIn(dir.path()).empty());
    EXPECT_EQ(doc->correctPwd(), std::nullopt);
}

} // namespace
} // namespace doctest

namespace doctest {
namespace {

TEST_F(ExtractionTest, AnItemTheWriterRenamesMovesOutInsideItsArchivesFolder)
{
    COFFER_REQUIRE_TOOL("python3");
    // The tree holds one top-level folder named "..": the writer confines
    // its file to the staging folder, so nothing sits where that name points.
    makeZip(dir / "up.zip", {{"../evil.txt", "e"}});
    open(dir / "up.zip");
    ASSERT_EQ(listedNames(), std::vector<std::string>{".."});
    doc->unArchive();
    settle();
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"up", "up.zip"}));
    EXPECT_EQ(readFile(dir / "up/evil.txt"), "e");
    EXPECT_TRUE(alerts.messages.empty());
}

} // namespace
} // namespace doctest

namespace doctest {
namespace {

// Every item below `top`, and `top` itself.
std::vector<std::string> treeOf(const std::string& top)
{
    std::vector<std::string> items{top};
    for (const auto& item : std::filesystem::recursive_directory_iterator(top))
        items.push_back(item.path().string());
    return items;
}

// A team's group folder (2775): what is extracted there takes the team's
// group, as anything made there does.
TEST_F(ExtractionTest, WhatIsExtractedIntoAGroupFolderTakesItsGroupAndLeavesNothingHidden)
{
    COFFER_REQUIRE_TOOL("python3");
    struct Case {
        const char* what;
        std::function<void()> extract;
        bool chosen; // Extract As..., into another group folder
        std::string result;
    };
    const Case cases[] = {
        {"the whole archive", [this] { doc->unArchive(); }, false, "team"},
        {"a selected folder",
         [this] {
             select(0, std::vector{entry("docs")});
             doc->unArchiveSelectedItem();
         },
         false, "docs"},
        {"the whole archive, Extract As...", [this] { doc->unArchiveTo(); }, true, "team"},
    };
    for (const Case& c : cases) {
        const testsupport::SharedFolder group(02775);
        const testsupport::SharedFolder chosen(02775);
        ASSERT_FALSE(group.path().empty() || chosen.path().empty());
        makeZip(group / "team.zip", {{"docs/", ""}, {"docs/a.txt", "a"}, {"b.txt", "b"}});
        doc = makeDocument();
        open(group / "team.zip");
        panel.answer = chosen.path();
        c.extract();
        settle();

        const std::string into = c.chosen ? chosen.path() : group.path();
        ASSERT_TRUE(std::filesystem::exists(into + "/" + c.result)) << c.what;
        EXPECT_TRUE(hiddenIn(into).empty()) << c.what;
        EXPECT_TRUE(alerts.messages.empty()) << c.what;
        struct stat folder {};
        ASSERT_EQ(::stat(into.c_str(), &folder), 0);
        for (const std::string& item : treeOf(into + "/" + c.result)) {
            struct stat st {};
            ASSERT_EQ(::lstat(item.c_str(), &st), 0) << item;
            EXPECT_EQ(st.st_gid, folder.st_gid) << c.what << ": " << item;
            // A folder keeps the bit, so what the team adds to it later takes the group too.
            EXPECT_EQ(st.st_mode & S_ISGID, S_ISDIR(st.st_mode) ? S_ISGID : 0u) << c.what << ": " << item;
        }
    }
}

// While the user types the password, another user of the team renames the
// folder the files are to go into aside and puts a link to a folder of the
// user's in its place: nothing is written there, nor in the folder renamed
// aside, and the user is told which folder changed. The document's jobs
// need threads, so a user other than root plays it in a process of its own.
TEST_F(ExtractionTest, AFolderSwappedForALinkWhileThePasswordIsAskedIsNotWrittenThrough)
{
    COFFER_REQUIRE_TOOL("zip");
    struct Case {
        const char* what;
        bool chosen; // Extract As... into "out"; else beside the archive
    };
    testsupport::forBothPairsInProcess([&](const testsupport::TwoUsers& users) {
        for (const Case c : {Case{"beside the archive", false}, Case{"Extract As...", true}}) {
            const testsupport::SharedFolder team(02775);
            ASSERT_FALSE(team.path().empty());
            const std::string home = dir / (std::string("home-") + (c.chosen ? "as" : "beside"));
            std::filesystem::create_directory(home);
            team.write("project/src/a.txt", "from the archive");
            ASSERT_EQ(run("cd " + quote(team / "project/src") + " && zip -q -P pw ../data.zip a.txt"), 0);
            std::filesystem::remove_all(team / "project/src");
            std::filesystem::create_directory(team / "out");
            const std::string swapped = team / (c.chosen ? "out" : "project");
            const std::vector<std::string> before = listFolder(swapped);

            doc = makeDocument();
            open(team / "project/data.zip");
            panel.answer = team / "out";
            alerts.answers = {"pw"};
            bool swappedNow = false;
            alerts.onAsk = [&] {
                swappedNow = testsupport::asAttacker(users, [&] {
                    return ::rename(swapped.c_str(), (swapped + "-aside").c_str()) == 0 &&
                           ::symlink(home.c_str(), swapped.c_str()) == 0;
                });
            };
            if (c.chosen)
                doc->unArchiveTo();
            else
                doc->unArchive();
            settle();
            alerts.onAsk = nullptr;

            ASSERT_TRUE(swappedNow) << c.what;
            EXPECT_EQ(listFolder(home), std::vector<std::string>{}) << c.what;
            EXPECT_EQ(listFolder(swapped + "-aside"), before) << c.what;
            ASSERT_EQ(alerts.messages.size(), 1u) << c.what;
            EXPECT_EQ(alerts.messages[0].title, archiveFailedToCreateFileError(swapped).localizedDescription())
                << c.what;
            EXPECT_EQ(alerts.messages[0].information, swapped + ": the folder changed while it was used") << c.what;
            alerts.messages.clear();
        }
    });
}

} // namespace
} // namespace doctest
