// Composing a zip from local items: names, targets, duplicates, hidden
// files, passwords, cancelling and a writer that fails.

#include "document/DocumentScenario.h"

#include "Archive/core/ArchiveBase.h"
#include "Archive/zip/UZipArchive.h"
#include "Archive/core/ZipEntry.h"
#include "appcore/Preferences.h"
#include "base/files/FilePropertyFileNumAndSize.h"
#include "document/FileSystemNode.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "support/RequiredTool.h"

#include <filesystem>

namespace doctest {
namespace {

// Adds a source tree: photos with p1.png and a hidden file, and notes.txt beside it.
class ComposingTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Removed so each test starts from the preference's default.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey("ISIgnoreHiddenFileWhileArchive");
        dir.write("src/photos/p1.png", "png bytes");
        dir.write("src/photos/.hidden", "hidden bytes");
        dir.write("src/notes.txt", "some notes");
    }

    std::vector<std::string> topNames() const
    {
        std::vector<std::string> names;
        for (const auto& node : doc->rootNode()->childNodes())
            names.push_back(node->name());
        return names;
    }

    std::shared_ptr<FileSystemNode> node(const std::string& name) const
    {
        for (const auto& child : doc->rootNode()->childNodes())
            if (child->name() == name)
                return child;
        return nullptr;
    }

    // The names the zip reader lists.
    static std::vector<std::string> zipNames(const std::string& path)
    {
        // Reads the written zip back with the app's own reader and returns every path, sorted;
        // folder entries end in "/".
        auto root = ZipEntry::rootEntry();
        UZipArchive engine(path, root, nullptr, "");
        engine.listFiles();
        std::vector<std::string> names;
        // A std::function so the lambda can call itself.
        std::function<void(const ZipEntry&)> walk = [&](const ZipEntry& entry) {
            for (const auto& child : entry.childEntries()) {
                names.push_back(child->path());
                walk(*child);
            }
        };
        walk(*root);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ComposingTest, TheZipIsNamedAfterTheSelectionOrTheFirstItemAndNeverReplacesOne)
{
    // Three saves. The first, with nothing selected, is named after the first item. The second
    // follows the selection and makes notes.zip. The third, with no selection, makes photos again,
    // so photos.zip is taken and it becomes "photos 2.zip".
    doc->performDragOperation({dir / "src/photos", dir / "src/notes.txt"});
    EXPECT_EQ(doc->archiveType(), ZipDocument::ComposingType);
    EXPECT_TRUE(doc->isCanSaveZip());

    doc->saveZip();
    settle();
    select(0, std::vector{node("notes.txt")});
    doc->saveZip();
    settle();
    select(0, std::vector<std::shared_ptr<FileSystemNode>>{});
    window.column = -1;
    doc->saveZip();
    settle();

    EXPECT_EQ(listFolder(dir / "src"),
              (std::vector<std::string>{"notes.txt", "notes.zip", "photos", "photos 2.zip", "photos.zip"}));
    EXPECT_EQ(shell.revealed, (std::vector<std::string>{dir / "src/photos.zip", dir / "src/notes.zip",
                                                        dir / "src/photos 2.zip"}));
    // The default preference keeps hidden files, so .hidden is in the zip.
    EXPECT_EQ(zipNames(dir / "src/photos.zip"),
              (std::vector<std::string>{"notes.txt", "photos/", "photos/.hidden", "photos/p1.png"}));
    EXPECT_EQ(sheet.top, "Compressing");
}

TEST_F(ComposingTest, ItemsOfTwoFoldersAskWhereTheZipGoes)
{
    dir.write("other/x.txt", "x");
    testsupport::TempDir chosen;
    // The fake panel answers the folder request with this path.
    panel.answer = chosen.path();
    doc->loadFiles({dir / "src/notes.txt", dir / "other/x.txt"});
    doc->saveZip();
    settle();
    ASSERT_EQ(panel.requests.size(), 1u);
    // Beside the first item, as Zip As... starts; no access is asked for.
    EXPECT_EQ(panel.requests[0].defaultFolder, dir / "src");
    EXPECT_EQ(panel.requests[0].message, std::nullopt);
    // Named after the first item, in the chosen folder.
    EXPECT_EQ(listFolder(chosen.path()), std::vector<std::string>{"notes.zip"});
}

TEST_F(ComposingTest, OneCompositionHoldsEachNameOnceIgnoringCase)
{
    dir.write("other/NOTES.TXT", "upper");
    dir.write("c1/c", "1");
    dir.write("c2/c", "2");
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> drops;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"the same file again", {{"src/notes.txt"}, {"src/notes.txt"}}, {"notes.txt"}},
        {"a name differing in case", {{"src/notes.txt"}, {"other/NOTES.TXT"}}, {"notes.txt"}},
        {"two of one name in a first drop", {{"c1/c", "c2/c"}}, {"c"}},
        {"two of one name in a later drop", {{"src/notes.txt"}, {"c1/c", "c2/c"}}, {"notes.txt", "c"}},
    };
    for (const Case& c : cases) {
        // A fresh document for each case so earlier names do not carry over.
        doc = makeDocument();
        for (const auto& drop : c.drops) {
            std::vector<std::string> paths;
            for (const auto& relative : drop)
                paths.push_back(dir / relative);
            doc->loadFiles(paths);
        }
        // The first item of a name is kept, and items stay in the order they were loaded.
        EXPECT_EQ(topNames(), c.kept) << c.what;
    }
}

TEST_F(ComposingTest, DeletingEveryItemEmptiesTheWindow)
{
    doc->loadFiles({dir / "src/photos", dir / "src/notes.txt"});
    select(0, doc->rootNode()->childNodes());
    // Deletes from the composition only.
    doc->deleteItems();
    EXPECT_EQ(doc->archiveType(), ZipDocument::EmptyType);
    EXPECT_TRUE(doc->isEmpty());
    EXPECT_FALSE(doc->isCanSaveZip());
    EXPECT_TRUE(std::filesystem::exists(dir / "src/notes.txt")) << "nothing on disk is touched";
}

// The status line speaks of the items there are now: a count begun for a
// selection that has gone since never shows, even when it ends later.
TEST_F(ComposingTest, TheStatusLineSpeaksOnlyOfTheItemsThereAreNow)
{
    struct Case {
        const char* name;
        // What follows the count of the photos folder.
        std::function<void()> then;
        std::string status;
    };
    const Case cases[] = {
        {"every item deleted",
         [this] {
             select(0, doc->rootNode()->childNodes());
             doc->deleteItems();
         },
         ""},
        {"a file selected",
         [this] {
             select(0, std::vector{node("notes.txt")});
             doc->browserCellSelected();
         },
         "10B - " + dir / "src/notes.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc = makeDocument();
        doc->loadFiles({dir / "src/photos", dir / "src/notes.txt"});
        select(0, std::vector{node("photos")});
        doc->browserCellSelected();
        // While the photos count runs, the status says it is loading.
        ASSERT_EQ(window.status, "Loading..." + dir / "src/photos");
        c.then();
        // The count's text, if it were still wanted, is waiting by now.
        platform::mainQueue().drain();
        EXPECT_EQ(window.status, c.status);
    }
}

TEST_F(ComposingTest, HiddenFilesAreLeftOutWhenThePreferenceSays)
{
    for (const bool ignore : {false, true}) {
        Preferences::saveISIgnoreHiddenFileWhileArchive(ignore);
        std::shared_ptr<FilePropertyFileNumAndSize> counted;
        // p1.png holds 9 bytes and .hidden 12, so 9 when hidden files are left out and 21
        // otherwise.
        EXPECT_EQ(doc->computeFileSize({dir / "src/photos"}, &counted), ignore ? 9u : 21u);
        EXPECT_EQ(counted->fileNumber(), ignore ? 1u : 2u);

        testsupport::TempDir out;
        // Copied to a folder of its own so each pass writes photos.zip rather than "photos 2.zip".
        std::filesystem::copy(dir / "src/photos", out / "photos", std::filesystem::copy_options::recursive);
        doc = makeDocument();
        doc->loadFiles({out / "photos"});
        doc->saveZip();
        settle();
        const auto expected = ignore ? std::vector<std::string>{"photos/", "photos/p1.png"}
                                     : std::vector<std::string>{"photos/", "photos/.hidden", "photos/p1.png"};
        EXPECT_EQ(zipNames(out / "photos.zip"), expected);
    }
}

TEST_F(ComposingTest, EncryptZipWritesEntriesOnlyThePasswordOpens)
{
    COFFER_REQUIRE_TOOL("7zz");
    doc->loadFiles({dir / "src/photos", dir / "src/notes.txt"});
    // The fake prompt answers "pw".
    alerts.answers = {"pw"};
    doc->saveZipWithPassword();
    settle();
    ASSERT_EQ(alerts.questions.size(), 1u);
    EXPECT_EQ(alerts.questions[0].title, "Password");
    EXPECT_TRUE(alerts.questions[0].requiresText) << "OK on an empty field would do nothing and say nothing";
    // 7zz t tests every entry with the given password; exit status 0 means each one opened and
    // checked.
    EXPECT_EQ(run("7zz t -ppw " + quote(dir / "src/photos.zip")), 0);
    EXPECT_NE(run("7zz t -pwrong " + quote(dir / "src/photos.zip")), 0);

    // Cancel, or OK on nothing, writes nothing.
    for (const auto& answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        alerts.answers = {answer};
        doc->saveZipWithPassword();
        settle();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "src/photos 2.zip"));
}

TEST_F(ComposingTest, CancelAndAFailingWriterLeaveNothingBehind)
{
    // Enough to write that the cancel lands while the writer works.
    dir.write("big/data.bin", std::string(64 << 20, '\0'));
    const std::string temporary = ArchiveBase::tempRootDirectory();
    const auto before = listFolder(temporary);

    doc->loadFiles({dir / "big/data.bin"});
    // The fake sheet runs this as the progress sheet begins, so the cancel comes after the job has
    // started; it is cleared below so the next save runs.
    sheet.onBegin = [this] { doc->cancelThread(); };
    doc->saveZip();
    settle();
    sheet.onBegin = nullptr;
    // A cancel reports through the status line, not an alert.
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_EQ(window.status, "Cancelled: nothing was written.");

    // A password the key derivation refuses makes the writer fail.
    alerts.answers = {std::string(129, 'p')};
    doc->saveZipWithPassword();
    settle();
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_EQ(alerts.messages[0].title, "“data.zip” was not made.");
    EXPECT_FALSE(alerts.messages[0].information.empty()) << "it says why";

    // Neither the zip nor a partial file is left beside the source.
    EXPECT_EQ(listFolder(dir / "big"), std::vector<std::string>{"data.bin"});
    EXPECT_EQ(listFolder(temporary), before) << "the temporary folders went too";
    EXPECT_TRUE(shell.revealed.empty());
}

} // namespace
} // namespace doctest

namespace doctest {
namespace {

TEST_F(ComposingTest, DropsOnAnOpenedArchiveAreRefusedUnlessAllAreArchives)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "a.zip", {{"a.txt", "a"}});
    makeZip(dir / "b.zip", {{"b.txt", "b"}});
    const std::string notes = dir / "src/notes.txt";
    struct Case {
        bool opened;
        std::vector<std::string> dropped;
        ZipDocument::DragOperation answer;
    };
    using Op = ZipDocument::DragOperation;
    // Before anything is opened, any non-empty drop is accepted and an empty drop is refused. Once
    // an archive is open, a drop is accepted only when every dropped item is an archive.
    const Case cases[] = {
        {false, {notes}, Op::Copy},           {false, {dir / "a.zip", notes}, Op::Copy},
        {false, {}, Op::None},                {true, {notes}, Op::None},
        {true, {dir / "b.zip", notes}, Op::None}, {true, {dir / "b.zip"}, Op::Copy},
    };
    for (const Case& c : cases) {
        doc = makeDocument();
        if (c.opened)
            open(dir / "a.zip");
        EXPECT_EQ(doc->draggingEntered(c.dropped), c.answer) << c.opened << " " << c.dropped.size();
    }
}

} // namespace
} // namespace doctest
