// A window's jobs end in what the user is told: an extraction that wrote
// nothing says so, a zip written without what it cannot hold names it,
// and closing the window or quitting while an extraction runs asks first.

#include "appcore/AlertUtils.h"
#include "appcore/Preferences.h"
#include "appshell/AppDelegate.h"
#include "appshell/AppDocumentController.h"
#include "ui/QtApplication.h"
#include "ui/QtDocumentWindows.h"
#include "ui/DocumentToolbar.h"
#include "ui/DocumentWindow.h"
#include "ui/ZipDocumentBrowser.h"
#include "document/ZipDocument.h"
#include "support/DocumentFakes.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/SettleJobs.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPointer>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <utility>

namespace {

using testsupport::listFolder;
using testsupport::quote;
using testsupport::run;

class DocumentWindowJobsTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        Preferences::savegetIsCloseWindowExtractByAppValue(false);
        AlertUtils::setPresenter(&alerts);
    }
    void TearDown() override
    {
        if (window)
            window->close();
        settle();
        delete window.data();
        AlertUtils::setPresenter(nullptr);
    }
    void settle()
    {
        testsupport::settleJobs([&] { return doc->isExecuting(); });
        uitest::runPostedCalls();
    }
    DocumentWindow& show()
    {
        window = new DocumentWindow(doc, {});
        window->show();
        // The file manager the results are revealed in.
        doc->setShell(&shell);
        return *window;
    }

    testsupport::TempDir dir;
    testsupport::FakeAlerts alerts;
    testsupport::FakeShell shell;
    std::shared_ptr<ZipDocument> doc = std::make_shared<ZipDocument>();
    QPointer<DocumentWindow> window;
};

// The application as main wires it: the windows, their controller and
// the delegate that answers a quit.
struct WiredApplication {
    WiredApplication() { windows.setController(&controller); }
    QtDocumentWindows windows {nullptr};
    AppDocumentController controller {windows};
    QtApplication application;
    AppDelegate delegate {controller, windows, application};
};

// One entry of the archive cannot be read: nothing at all is extracted,
// and the alert says so before it says why, for the whole archive as for
// a selection of its entries.
TEST_F(DocumentWindowJobsTest, AnExtractionWithAFailedEntrySaysNothingWasExtractedAndWhy)
{
    COFFER_REQUIRE_TOOL("python3");
    // b.txt is packed with a method the reader does not know.
    ASSERT_TRUE(testsupport::makeZipWithAnUnreadableEntry(dir / "mixed.zip"));
    struct Case {
        const char* name;
        std::function<void(DocumentWindow&)> extract;
    };
    const Case cases[] = {
        {"Extract", [](DocumentWindow& w) { w.toolbar().itemAction("ToolBarItemUnArchive")->trigger(); }},
        {"both entries selected",
         [this](DocumentWindow& w) {
             QItemSelectionModel& selection = *w.browser().selectionModel();
             const auto& model = w.browser().browserModel();
             selection.select(QItemSelection(model.index(0, 0), model.index(1, 0)),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
             doc->unArchiveSelectedItem();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.messages.clear();
        doc = std::make_shared<ZipDocument>();
        DocumentWindow& shown = show();
        doc->loadFileStart(dir / "mixed.zip");
        settle();
        c.extract(shown);
        settle();

        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"mixed.zip"}) << "something was left";
        ASSERT_EQ(alerts.messages.size(), 1u);
        const AlertMessage& alert = alerts.messages.front();
        EXPECT_EQ(alert.title, "Nothing was extracted from “mixed.zip”.");
        EXPECT_NE(alert.information.find("b.txt"), std::string::npos) << alert.information;
        EXPECT_NE(alert.information.find("not supported"), std::string::npos) << alert.information;
        EXPECT_EQ(alert.owner, doc.get());
        EXPECT_FALSE(doc->isClosed());
        window->close();
        settle();
    }
}

// A FIFO in a composed folder has no place in a zip: the zip is written
// with everything else, and the alert names what it goes without.
TEST_F(DocumentWindowJobsTest, AZipOfAFolderHoldingAFifoIsWrittenWithoutItAndSaysSo)
{
    COFFER_REQUIRE_TOOL("python3");
    dir.write("box/a.txt", "a");
    dir.write("box/sub/b.txt", "b");
    ASSERT_EQ(::mkfifo((dir / "box/p").c_str(), 0644), 0);
    DocumentWindow& shown = show();
    doc->loadFiles({dir / "box"});
    settle();
    shown.toolbar().itemAction("ToolBarItemSaveZip")->trigger();
    settle();

    ASSERT_EQ(listFolder(dir.path()), (std::vector<std::string>{"box", "box.zip"}));
    const std::string names = dir / "names.txt";
    ASSERT_EQ(run("python3 -c " + quote("import zipfile, sys\n"
                                         "open(sys.argv[2], 'w').write(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))") +
                  " " + quote(dir / "box.zip") + " " + quote(names)),
              0);
    EXPECT_EQ(testsupport::readFile(names), "box/ box/a.txt box/sub/ box/sub/b.txt");
    EXPECT_EQ(shell.revealed, std::vector<std::string>{dir / "box.zip"});
    ASSERT_EQ(alerts.messages.size(), 1u);
    const AlertMessage& alert = alerts.messages.front();
    EXPECT_EQ(alert.title, "“box.zip” was made without what a zip cannot store.");
    EXPECT_NE(alert.information.find("'box/p'"), std::string::npos) << alert.information;
    EXPECT_EQ(alert.owner, doc.get());
}

// An archive whose extraction holds at its password question, where the
// test acts while the job runs; alone in its folder.
std::string lockedZip(testsupport::TempDir& dir)
{
    std::filesystem::create_directory(dir / "out");
    dir.write("src/a.txt", "secret");
    EXPECT_EQ(run("cd " + quote(dir / "src") + " && zip -q -P pw " + quote(dir / "out/locked.zip") + " a.txt"), 0);
    return dir / "out/locked.zip";
}

// The answers to the question to stop an extraction of lockedZip(), and
// what each leaves beside the archive.
struct StopCase {
    const char* name;
    bool stop;
    std::vector<std::string> left;
};
const StopCase stopCases[] = {
    {"Cancel", false, {"a.txt", "locked.zip"}},
    {"Stop", true, {"locked.zip"}},
};

// The close button of a window whose extraction runs asks on that window
// whether to stop it: Cancel lets the extraction end with its files, Stop
// leaves nothing, not even the staging folder, and the window goes.
TEST_F(DocumentWindowJobsTest, ClosingAWindowWhoseExtractionRunsAsksFirst)
{
    COFFER_REQUIRE_TOOL("zip");
    const std::string locked = lockedZip(dir);
    for (const StopCase& c : stopCases) {
        SCOPED_TRACE(c.name);
        (void)std::filesystem::remove(dir / "out/a.txt");
        alerts.choices.clear();
        doc = std::make_shared<ZipDocument>();
        DocumentWindow& shown = show();
        doc->loadFileStart(locked);
        settle();
        alerts.answers = {"pw"};
        alerts.confirms = {c.stop};
        alerts.onAsk = [this, asked = false]() mutable {
            if (!std::exchange(asked, true))
                window->close();
        };
        shown.toolbar().itemAction("ToolBarItemUnArchive")->trigger();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ASSERT_EQ(alerts.choices.size(), 1u);
        EXPECT_EQ(alerts.choices[0].title, "An extraction is running. Stop it and close the window?");
        EXPECT_EQ(alerts.choices[0].confirmTitle, "Stop");
        EXPECT_EQ(alerts.choices[0].owner, doc.get());
        EXPECT_EQ(listFolder(dir / "out"), c.left);
        EXPECT_EQ(doc->isClosed(), c.stop);
        EXPECT_EQ(window.isNull(), c.stop) << "the window does not follow the answer";
        EXPECT_TRUE(alerts.messages.empty());
        if (window)
            window->close();
        settle();
    }
}

// Quitting while another window's extraction runs asks on that window:
// Cancel keeps everything running and every window open; Stop ends the
// extraction with nothing left, and the program may quit.
TEST_F(DocumentWindowJobsTest, QuittingWhileAnotherWindowsExtractionRunsAsksOnThatWindow)
{
    COFFER_REQUIRE_TOOL("zip");
    COFFER_REQUIRE_TOOL("python3");
    const std::string locked = lockedZip(dir);
    ASSERT_TRUE(testsupport::makeZip(dir / "idle.zip", {{"b.txt", "b"}}));
    for (const StopCase& c : stopCases) {
        SCOPED_TRACE(c.name);
        (void)std::filesystem::remove(dir / "out/a.txt");
        alerts.choices.clear();
        WiredApplication app;
        const auto idle = app.controller.openDocumentWithContentsOfURL(dir / "idle.zip", true);
        const auto busy = app.controller.openDocumentWithContentsOfURL(locked, true);
        const auto running = [&] { return app.controller.hasRunningJobs(); };
        testsupport::settleJobs(running);
        uitest::runPostedCalls();

        std::optional<bool> mayQuit;
        alerts.answers = {"pw"};
        alerts.confirms = {c.stop};
        // Quit comes from the idle window while the other extraction waits
        // for its password.
        alerts.onAsk = [&, asked = false]() mutable {
            if (std::exchange(asked, true))
                return;
            app.windows.windowOf(idle.get())->activateWindow();
            mayQuit = app.delegate.applicationShouldTerminate();
        };
        busy->unArchive();
        testsupport::settleJobs(running);
        uitest::runPostedCalls();

        ASSERT_EQ(alerts.choices.size(), 1u);
        EXPECT_EQ(alerts.choices[0].title, "An extraction is running. Stop it and quit?");
        EXPECT_EQ(alerts.choices[0].owner, busy.get()) << "the question stands on another window";
        EXPECT_EQ(mayQuit, std::optional<bool>(c.stop));
        EXPECT_EQ(listFolder(dir / "out"), c.left);
        EXPECT_FALSE(idle->isClosed());
        EXPECT_FALSE(busy->isClosed());
        EXPECT_TRUE(alerts.messages.empty());
        for (const auto& document : app.controller.documents())
            document->close();
        testsupport::settleJobs(running);
        uitest::runPostedCalls();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The extraction ends behind its question, whether to stop it for a close
// or a quit: the question goes by itself, nobody having answered it, and
// the close or the quit goes ahead as if no job had run, the result whole
// where it was written.
TEST_F(DocumentWindowJobsTest, AQuestionAboutAnExtractionThatEndsGoesAndTheCloseOrQuitGoesAhead)
{
    COFFER_REQUIRE_TOOL("python3");
    std::filesystem::create_directory(dir / "out");
    ASSERT_TRUE(testsupport::makeZip(dir / "out/one.zip", {{"a.txt", "aaaa"}}));
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "close");
        (void)std::filesystem::remove(dir / "out/a.txt");
        alerts.choices.clear();
        alerts.withdrawals.clear();
        WiredApplication app;
        const auto busy = app.controller.openDocumentWithContentsOfURL(dir / "out/one.zip", true);
        const auto running = [&] { return app.controller.hasRunningJobs(); };
        testsupport::settleJobs(running);
        uitest::runPostedCalls();
        busy->setShell(&shell);
        QPointer<QWidget> shown = app.windows.windowOf(busy.get());
        ASSERT_TRUE(shown);

        std::optional<bool> mayQuit;
        // The result is written and its job not yet over when the user asks;
        // the job ends while the question is up, as a modal box lets it.
        shell.onSelect = [&, asked = false]() mutable {
            if (std::exchange(asked, true))
                return;
            if (quit)
                mayQuit = app.delegate.applicationShouldTerminate();
            else
                shown->close();
        };
        alerts.onConfirm = [&] { testsupport::settleJobs(running); };
        busy->unArchive();
        testsupport::settleJobs(running);
        uitest::runPostedCalls();
        alerts.onConfirm = nullptr;
        shell.onSelect = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ASSERT_EQ(alerts.choices.size(), 1u);
        EXPECT_EQ(alerts.choices[0].title, quit ? "An extraction is running. Stop it and quit?"
                                                : "An extraction is running. Stop it and close the window?");
        EXPECT_EQ(alerts.withdrawals, std::vector<AlertOwner>{busy.get()}) << "the question stayed up";
        EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{"a.txt", "one.zip"}));
        EXPECT_EQ(testsupport::readFile(dir / "out/a.txt"), "aaaa");
        if (quit)
            EXPECT_EQ(mayQuit, std::optional<bool>(true));
        else
            EXPECT_TRUE(busy->isClosed() && !shown) << "the window stayed";
        EXPECT_TRUE(alerts.messages.empty());
        for (const auto& document : app.controller.documents())
            document->close();
        testsupport::settleJobs(running);
        uitest::runPostedCalls();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Two windows extract: Stop on the first question and Cancel on the second
// keeps both extractions running, the first one too.
TEST_F(DocumentWindowJobsTest, OneCancelAmongTheQuitQuestionsKeepsEveryJob)
{
    COFFER_REQUIRE_TOOL("zip");
    const std::string first = lockedZip(dir);
    std::filesystem::create_directory(dir / "other");
    std::filesystem::copy_file(first, dir / "other/locked.zip");
    WiredApplication app;
    const auto one = app.controller.openDocumentWithContentsOfURL(first, true);
    const auto two = app.controller.openDocumentWithContentsOfURL(dir / "other/locked.zip", true);
    const auto running = [&] { return app.controller.hasRunningJobs(); };
    testsupport::settleJobs(running);
    uitest::runPostedCalls();

    std::optional<bool> mayQuit;
    alerts.answers = {"pw", "pw"};
    alerts.confirms = {true, false};
    // While the first extraction waits for its password the second starts,
    // and Quit comes.
    alerts.onAsk = [&, asked = false]() mutable {
        if (std::exchange(asked, true))
            return;
        two->unArchive();
        mayQuit = app.delegate.applicationShouldTerminate();
    };
    one->unArchive();
    testsupport::settleJobs(running);
    uitest::runPostedCalls();

    EXPECT_EQ(alerts.choices.size(), 2u);
    EXPECT_EQ(mayQuit, std::optional<bool>(false));
    EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{"a.txt", "locked.zip"}));
    EXPECT_EQ(listFolder(dir / "other"), (std::vector<std::string>{"a.txt", "locked.zip"}));
    for (const auto& document : app.controller.documents())
        document->close();
    testsupport::settleJobs(running);
    uitest::runPostedCalls();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A quit the user declined leaves every window where it was.
TEST_F(DocumentWindowJobsTest, ADeclinedQuitClosesNothing)
{
    QWidget open;
    open.show();
    QtApplication application;
    int asked = 0;
    application.setQuitGuard(
        [&] {
            ++asked;
            return false;
        },
        [] { return false; });
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(open.isVisible());
}

} // namespace
