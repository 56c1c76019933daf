// The document controller and the application delegate over fake windows:
// which window an archive lands in, the file-manager actions, the last
// window and quitting.

#include "Archive/core/ArchiveBase.h"
#include "Archive/core/ZipEntry.h"
#include "appshell/AppDelegate.h"
#include "appshell/AppDocumentController.h"
#include "appshell/IApplication.h"
#include "appshell/IDocumentWindowFactory.h"
#include "appcore/Preferences.h"
#include "base/text/EncodingUtil.h"
#include "document/ZipDocument.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "support/DocumentFakes.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/SettleJobs.h"
#include "support/TempDir.h"

#include <filesystem>
#include <list>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

// A window per document, each with its own fakes; the active window is the
// one shown last.
struct FakeWindows : IDocumentWindowFactory {
    // Each document's own fakes, created on first use of its map entry and looked at afterwards by
    // the tests.
    struct Window {
        FakeWindow window;
        FakeSheet sheet;
        FakePanel panel;
        FakeShell shell;
        bool hidden = false;
    };

    // Wires all four fakes into the document, counts one show and makes the document current.
    // windowControllerDidLoadNib runs last, after every setter, so it sees the fakes.
    void makeWindowControllers(const std::shared_ptr<ZipDocument>& document) override
    {
        // operator[] creates the entry. A document seen again gets its existing fakes rather than
        // a second set.
        Window& made = windows[document.get()];
        document->setWindow(&made.window);
        document->setProgressSheet(&made.sheet);
        document->setFolderPanel(&made.panel);
        document->setShell(&made.shell);
        ++made.window.shows;
        current = document.get();
        document->windowControllerDidLoadNib();
    }
    // Showing again only counts and refocuses; the fakes wired at creation stay.
    void showWindows(ZipDocument& document) override
    {
        ++windows[&document].window.shows;
        current = &document;
    }
    // Hiding only sets the flag; the document stays current and listed.
    void hideWindows(ZipDocument& document) override { windows[&document].hidden = true; }
    ZipDocument* currentDocument() const override { return current; }

    // Keyed by raw pointer: the entries live as long as the factory, not as long as the documents.
    std::map<const ZipDocument*, Window> windows;
    ZipDocument* current = nullptr;
};

struct FakeApplication : IApplication {
    // Only the last text set is kept, which the copy tests read back.
    void setClipboardText(const std::string& text) override { clipboard = text; }
    std::string clipboard;
};

class ControllerTest : public ::testing::Test {
protected:
    // These keys live in the process-wide defaults, so each test removes them to start from the
    // built-in values.
    void SetUp() override
    {
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        for (const char* key : {"isCloseWindowExtractByApp", "isAutoExtractFileArchive", "isExitAfterCloseLastWindow",
                                "SYSTEM_ENCODING_HISTORY"})
            defaults.removeObjectForKey(key);
        // Extracting windows stay, so that the test can look at them.
        Preferences::savegetIsCloseWindowExtractByAppValue(false);
        // Alerts go to the fake so tests can count them and read their titles; TearDown detaches
        // it again.
        AlertUtils::setPresenter(&alerts);
    }
    void TearDown() override
    {
        // Jobs still running may raise alerts, so they are settled before the presenter is
        // detached.
        settle();
        AlertUtils::setPresenter(nullptr);
    }

    void settle()
    {
        // Keeps waiting while the controller reports running jobs.
        testsupport::settleJobs([&] { return controller.hasRunningJobs(); });
    }

    // Each archive holds one entry named after the archive plus ".txt", with the archive name as
    // content. That is why extraction yields, for example, "b.zip.txt" holding "b.zip".
    std::string zip(const std::string& name)
    {
        EXPECT_TRUE(makeZip(dir / name, {{name + ".txt", name}}));
        return dir / name;
    }

    TempDir dir;
    FakeAlerts alerts;
    FakeWindows windows;
    FakeApplication application;
    // Declared after windows and before delegate, because each member takes references to those
    // declared before it.
    AppDocumentController controller{windows};
    AppDelegate delegate{controller, windows, application};
};

TEST_F(ControllerTest, AnArchiveGoesToTheFirstEmptyWindowElseToANewOne)
{
    COFFER_REQUIRE_TOOL("python3");
    const auto untitled = controller.getEmptyDocument();
    ASSERT_EQ(controller.documents().size(), 1u);
    // Asking twice answers the same document while that document is still empty.
    EXPECT_EQ(controller.getEmptyDocument(), untitled) << "an empty window is not doubled";

    // The untitled window takes the first archive instead of a new window being made.
    EXPECT_EQ(controller.openDocumentWithContentsOfURL(zip("a.zip"), true), untitled);
    settle();
    EXPECT_EQ(untitled->rootEntry()->childEntries().size(), 1u);

    // The third flag asks for auto-extraction, which the next line checks. The archive goes to a
    // new window because the untitled one now holds a.zip.
    const auto second = controller.openDocumentWithContentsOfURLCommon(zip("b.zip"), true, true);
    EXPECT_NE(second, untitled);
    EXPECT_TRUE(second->isAutoExtract());
    settle();
    EXPECT_EQ(readFile(dir / "b.zip.txt"), "b.zip") << "loaded when its window was up, then extracted";
    EXPECT_EQ(controller.documents().size(), 2u);
}

TEST_F(ControllerTest, ExtractPutsEachArchiveInAWindowAndExtractsIt)
{
    COFFER_REQUIRE_TOOL("python3");
    const auto untitled = controller.getEmptyDocument();
    // notes.txt is not an archive and gets no window. The untitled document takes a.zip and a new
    // one b.zip, hence the two documents below.
    delegate.handle({RequestAction::ExtractFiles, {zip("a.zip"), dir.write("notes.txt", "n"), zip("b.zip")}});
    settle();
    const auto documents = controller.documents();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0], untitled);
    EXPECT_EQ(documents[0]->filePath(), dir / "a.zip");
    EXPECT_EQ(documents[1]->filePath(), dir / "b.zip");
    EXPECT_EQ(readFile(dir / "a.zip.txt"), "a.zip");
    EXPECT_EQ(readFile(dir / "b.zip.txt"), "b.zip");
    // The non-archive in the mixed list raises no alert here, unlike a list that holds only
    // non-archives.
    EXPECT_TRUE(alerts.messages.empty());
}

TEST_F(ControllerTest, RequestsWithoutAnArchiveAlertAndLeaveOneEmptyWindow)
{
    const std::string notes = dir.write("notes.txt", "n");
    struct Case {
        RequestAction action;
        size_t alerts;
    };
    // Open gives the same single alert as ExtractFiles for a list without archives.
    for (const Case c : {Case{RequestAction::ExtractFiles, 1}, Case{RequestAction::Open, 1}}) {
        alerts.messages.clear();
        delegate.handle({c.action, {notes}});
        settle();
        ASSERT_EQ(alerts.messages.size(), c.alerts);
        // Index 0 is valid only because the ASSERT above stops the test when no alert came.
        EXPECT_EQ(alerts.messages[0].title, "Unsupported file formats");
    }
    // The extract action made (and showed) the one empty window; opening
    // the file made none.
    ASSERT_EQ(controller.documents().size(), 1u);
    // The one document left is the empty window, not a document for notes.txt.
    EXPECT_TRUE(controller.documents()[0]->isEmpty());

    // An empty list does nothing at all.
    alerts.messages.clear();
    // Both empty requests run without settle, since they start no work.
    delegate.handle({RequestAction::ExtractFiles, {}});
    delegate.handle({RequestAction::OpenFiles, {}});
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_EQ(controller.documents().size(), 1u);
}

TEST_F(ControllerTest, CopyActionsFillTheClipboardAndHideOnlyEmptyWindows)
{
    COFFER_REQUIRE_TOOL("python3");
    // Opened without auto-extraction, so a.zip stays listed but unextracted.
    const auto opened = controller.openDocumentWithContentsOfURLCommon(zip("a.zip"), true, false);
    const auto untitled = controller.getEmptyDocument();
    settle();
    const std::vector<std::string> paths = {dir / "a", dir / "b"};
    struct Case {
        RequestAction action;
        std::string text;
    };
    // Paths are joined with newlines in request order; the names variant keeps only the last
    // component.
    for (const Case& c : {Case{RequestAction::CopyPaths, dir / "a\n" + dir / "b"}, Case{RequestAction::CopyNames, "a\nb"}}) {
        delegate.handle({c.action, paths});
        EXPECT_EQ(application.clipboard, c.text);
    }
    EXPECT_EQ(controller.documents().size(), 2u) << "copying opens no window";
    // The empty untitled window is hidden, while the window holding an archive stays visible.
    EXPECT_TRUE(windows.windows[untitled.get()].hidden);
    EXPECT_FALSE(windows.windows[opened.get()].hidden);
}

TEST_F(ControllerTest, TheLastWindowEndsTheProgramOnlyWhenThePreferenceSays)
{
    // False by default, since SetUp removed the stored preference.
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    Preferences::saveISExitAfterCloseLastWindowValue(true);
    EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(ControllerTest, QuittingRemovesTheTemporaryFolderAndForgetsDeletedArchives)
{
    // Asked first so that a temporary folder exists for quitting to remove.
    const std::string temporary = ArchiveBase::tempItemDirectory();
    ASSERT_FALSE(temporary.empty());
    const std::string kept = dir.write("kept.zip", "k");
    const std::string gone = dir.write("gone.zip", "g");
    EncodingUtil::saveFileEncoding(kept, "windows-1251");
    EncodingUtil::saveFileEncoding(gone, "windows-1251");
    // Deleted before quitting, so its encoding record must be dropped while the record of the kept
    // file survives.
    std::filesystem::remove(gone);

    delegate.applicationWillTerminate();
    EXPECT_FALSE(std::filesystem::exists(ArchiveBase::tempRootDirectory()));
    EXPECT_EQ(EncodingUtil::getFileEncoding(kept), "windows-1251");
    // An empty string means no record is left for the path.
    EXPECT_EQ(EncodingUtil::getFileEncoding(gone), "");
}

} // namespace
