// Viewing entries in their default application, the preview's extraction,
// and the status line for each kind of document and selection.

#include "document/DocumentScenario.h"

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "base/files/FileUtil.h"
#include "appcore/Preferences.h"
#include "document/FileSystemNode.h"
#include "document/IPreviewPort.h"
#include "platform/MainQueue.h"
#include "support/RequiredTool.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace doctest {
namespace {

struct FakePreview : IPreviewPort {
    std::function<void()> prepareView(const std::shared_ptr<IFileEntry>& item, const std::string& path) override
    {
        prepared.push_back(readFile(path));
        paths.push_back(path);
        return [this, name = item->name()] { shown.push_back(name); };
    }
    void showIcon() override { ++icons; }
    std::vector<std::string> prepared;
    std::vector<std::string> paths;
    std::vector<std::string> shown;
    int icons = 0;
};

class ViewingTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc->setPreview(&preview);
    }
    // Opens data.zip holding the files, each encrypted with the password "pw".
    bool openEncryptedZip(const std::map<std::string, std::string>& files)
    {
        std::string names;
        for (const auto& [name, text] : files) {
            dir.write("src/" + name, text);
            names += " " + quote(name);
        }
        if (run("cd " + quote(dir / "src") + " && zip -q -P pw " + quote(dir / "data.zip") + names) != 0)
            return false;
        open(dir / "data.zip");
        return true;
    }
    void previewAlone(const std::string& name)
    {
        select(0, std::vector{entry(name)});
        doc->browserCellSelected();
        settle();
    }
    void waitForStatus(const std::string& text)
    {
        platform::mainQueue().runUntil([&] { return window.status == text; }, std::chrono::seconds(10));
    }
    FakePreview preview;
};

TEST_F(ViewingTest, TheStatusLineDescribesTheSelection)
{
    COFFER_REQUIRE_TOOL("python3");
    COFFER_REQUIRE_TOOL("7zz");
    makeZip(dir / "a.zip", {{"docs/", ""}, {"docs/a.txt", "aaaa"}, {"b.bin", std::string(2048, 'b')}});
    open(dir / "a.zip");
    const std::string archiveSize = FileUtil::formatSize(FileUtil::getFileSize(dir / "a.zip"));
    EXPECT_EQ(window.status, "3 items , " + archiveSize + "/2.0K - " + dir / "a.zip");

    select(0, std::vector{entry("docs")});
    doc->browserCellSelected();
    EXPECT_EQ(window.status, "1 items , 4B - docs/");

    select(1, std::vector{entry("docs/a.txt")});
    doc->browserCellSelected();
    const auto leaf = entry("docs/a.txt");
    EXPECT_EQ(window.status, FileUtil::formatSize(leaf->compressedSize()) + "/4B - docs/a.txt");
    settle();
    EXPECT_EQ(preview.prepared, std::vector<std::string>{"aaaa"}) << "a text entry is extracted for the preview";
    EXPECT_EQ(preview.shown, std::vector<std::string>{"a.txt"});

    // The files of a solid 7z share their folder's packed bytes: none of
    // them has a stored size of its own, and none is shown.
    dir.write("s/a.txt", "aaaa");
    dir.write("s/b.txt", "bbbbbb");
    ASSERT_EQ(run("cd " + quote(dir / "s") + " && 7zz a -ms=on ../s.7z a.txt b.txt >/dev/null"), 0);
    doc = makeDocument();
    open(dir / "s.7z");
    select(0, std::vector{entry("b.txt")});
    doc->browserCellSelected();
    EXPECT_EQ(window.status, "-/6B - b.txt");

    // Composing: a file at once, a folder and the whole composition after a count.
    doc = makeDocument();
    dir.write("c/photos/p.png", "12345");
    dir.write("c/notes.txt", "123");
    doc->loadFiles({dir / "c/photos", dir / "c/notes.txt"});
    select(0, std::vector{doc->rootNode()->childNodes()[1]});
    doc->browserCellSelected();
    EXPECT_EQ(window.status, "3B - " + dir / "c/notes.txt");

    select(0, std::vector{doc->rootNode()->childNodes()[0]});
    doc->browserCellSelected();
    EXPECT_EQ(window.status, "Loading..." + dir / "c/photos");
    waitForStatus("1 items , 5B - " + dir / "c/photos");
    EXPECT_EQ(window.status, "1 items , 5B - " + dir / "c/photos");

    window.column = -1;
    doc->browserCellSelected();
    EXPECT_EQ(window.status, "Loading...");
    waitForStatus("3 items , 8B");
    EXPECT_EQ(window.status, "3 items , 8B");
}

TEST_F(ViewingTest, APreviewedEntryLeavesNoCopyBehind)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "a.zip", {{"a.txt", "aaaa"}});
    open(dir / "a.zip");
    select(0, std::vector{entry("a.txt")});
    doc->browserCellSelected();
    settle();
    ASSERT_EQ(preview.prepared, std::vector<std::string>{"aaaa"});
    ASSERT_EQ(preview.paths.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(preview.paths[0]).parent_path()));
    EXPECT_EQ(preview.shown, std::vector<std::string>{"a.txt"});
}

// Stepping through entries faster than they extract: each new selection
// drops the previews still waiting, so only the last one selected is
// extracted after the one running; a job of another kind keeps its turn.
TEST_F(ViewingTest, ANewPreviewDropsTheWaitingOnesButNoOtherJob)
{
    COFFER_REQUIRE_TOOL("python3");
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 6; ++i)
        entries.emplace_back("e" + std::to_string(i) + ".txt", "text " + std::to_string(i));
    makeZip(dir / "steps.zip", entries);
    open(dir / "steps.zip");
    const auto step = [&](int i) {
        select(0, std::vector{entry("e" + std::to_string(i) + ".txt")});
        doc->browserCellSelected();
    };

    step(0);
    step(1);
    // The View action on e1 waits behind the running preview.
    doc->browserDoubleClick();
    for (int i = 2; i < 6; ++i)
        step(i);
    settle();

    ASSERT_EQ(shell.opened.size(), 1u) << "the view is no preview: it stays queued";
    EXPECT_EQ(readFile(shell.opened[0]), "text 1");
    ASSERT_FALSE(preview.shown.empty());
    EXPECT_EQ(preview.shown.back(), "e5.txt");
    for (int i = 1; i < 5; ++i) {
        const std::string dropped = "text " + std::to_string(i);
        EXPECT_EQ(std::count(preview.prepared.begin(), preview.prepared.end(), dropped), 0) << dropped;
    }
}

// Where the desktop shows nothing, the program says what happened.
TEST_F(ViewingTest, WithoutAnApplicationOrFileManagerTheUserIsTold)
{
    COFFER_REQUIRE_TOOL("python3");
    Preferences::savegetIsCloseWindowExtractByAppValue(false);
    makeZip(dir / "a.zip", {{"report.odt", "odt"}});
    open(dir / "a.zip");
    shell.takes = false;

    select(0, std::vector{entry("report.odt")});
    doc->browserDoubleClick();
    settle();
    ASSERT_EQ(shell.opened.size(), 1u);
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_NE(alerts.messages[0].title.find("report.odt"), std::string::npos) << alerts.messages[0].title;

    doc->unArchive();
    settle();
    ASSERT_EQ(shell.revealed, std::vector<std::string>{dir / "report.odt"});
    EXPECT_NE(window.status.find(dir / "report.odt"), std::string::npos) << window.status;
}

TEST_F(ViewingTest, AViewedEntryOpensFromATemporaryFolderAndNeverAsAProgram)
{
    COFFER_REQUIRE_TOOL("python3");
    // An entry marked executable in the archive.
    const std::string script = dir / "run.zip";
    ASSERT_EQ(run("python3 -c " +
                  quote("import zipfile\nz = zipfile.ZipFile('" + script +
                        "', 'w')\ni = zipfile.ZipInfo('run.sh')\ni.external_attr = 0o100755 << 16\n"
                        "z.writestr(i, 'echo hi')\nz.close()")),
              0);
    open(script);
    select(0, std::vector{entry("run.sh")});
    doc->browserDoubleClick();
    settle();
    ASSERT_EQ(shell.opened.size(), 1u);
    const std::string opened = shell.opened[0];
    EXPECT_NE(opened.rfind(ArchiveBase::tempRootDirectory(), 0), std::string::npos) << opened;
    EXPECT_EQ(readFile(opened), "echo hi");
    struct stat st {};
    ASSERT_EQ(stat(opened.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    EXPECT_EQ(st.st_mode & 0600, 0600u);

    // A composed file opens as itself.
    doc = makeDocument();
    const std::string notes = dir.write("notes.txt", "n");
    doc->loadFiles({notes});
    select(0, doc->rootNode()->childNodes());
    doc->browserDoubleClick();
    EXPECT_EQ(shell.opened.back(), notes);
}

TEST_F(ViewingTest, AnEncryptedArchivePreviewsOnlyIconsAndAFailedViewSaysWhy)
{
    COFFER_REQUIRE_TOOL("zip");
    ASSERT_TRUE(openEncryptedZip({{"a.txt", "secret"}}));
    previewAlone("a.txt");
    EXPECT_EQ(preview.icons, 1);
    EXPECT_TRUE(preview.prepared.empty());
    EXPECT_TRUE(alerts.questions.empty()) << "the preview asks nothing";

    alerts.answers = {"wrong"};
    doc->viewFile();
    settle();
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_EQ(alerts.messages.size(), 1u);
}

// The preview that could show only an icon shows the text once a View has
// been given the password, while its entry is still the one selected.
TEST_F(ViewingTest, AnEntryPreviewedAsAnIconIsPreviewedAgainOnceItsPasswordIsKnown)
{
    COFFER_REQUIRE_TOOL("zip");
    ASSERT_TRUE(openEncryptedZip({{"a.txt", "secret a"}}));
    previewAlone("a.txt");
    ASSERT_EQ(preview.icons, 1);

    alerts.answers = {"pw"};
    doc->viewFile();
    settle();
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(preview.prepared, std::vector<std::string>{"secret a"});
    EXPECT_EQ(preview.shown, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(alerts.questions.size(), 1u);
}

// A password that opened an entry holds for the window's life: the next
// View and the preview use it and ask nothing.
TEST_F(ViewingTest, APasswordThatWorkedForAViewIsNotAskedAgain)
{
    COFFER_REQUIRE_TOOL("zip");
    ASSERT_TRUE(openEncryptedZip({{"a.txt", "secret a"}, {"b.txt", "secret b"}}));
    alerts.answers = {"pw"};
    select(0, std::vector{entry("a.txt")});
    doc->viewFile();
    settle();
    ASSERT_EQ(alerts.questions.size(), 1u);
    ASSERT_EQ(shell.opened.size(), 1u);

    select(0, std::vector{entry("b.txt")});
    doc->viewFile();
    settle();
    EXPECT_EQ(alerts.questions.size(), 1u) << "the second View asked again";
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(readFile(shell.opened[1]), "secret b");

    doc->browserCellSelected();
    settle();
    EXPECT_EQ(preview.icons, 0) << "the preview kept to the icon";
    EXPECT_EQ(preview.prepared.size(), 1u);
    EXPECT_TRUE(alerts.messages.empty());
}

} // namespace
} // namespace doctest
