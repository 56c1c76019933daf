// The windows of the documents as the controller makes them: an alert
// about an archive stands on that archive's window, whichever window is
// active, and a window whose archive could not be opened goes.

#include "ui/QtDocumentWindows.h"

#include "appcore/AlertUtils.h"
#include "appcore/Preferences.h"
#include "appshell/AppDocumentController.h"
#include "document/ZipDocument.h"
#include "support/DocumentFakes.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/SettleJobs.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <QWidget>

namespace {

class QtDocumentWindowsTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        // Another test's settings must not extract and close the good archive.
        Preferences::saveISAutoExtractFileArchive(false);
        // Every alert presented during the test lands in alerts instead of on screen; the
        // presenter is cleared in TearDown only after settling, so alerts raised while documents
        // close still land there.
        AlertUtils::setPresenter(&alerts);
    }
    void TearDown() override
    {
        // Closing each document that is still open, and then settling, lets its jobs finish and
        // its window's deferred delete run while the fixture's members still exist.
        for (const auto& document : controller.documents())
            document->close();
        settle();
        AlertUtils::setPresenter(nullptr);
    }
    // Waits until no document reports isExecuting, then delivers posted calls, then deferred
    // deletes; in this order, calls posted by finished jobs can close windows, and those windows'
    // deleteLater is then carried out.
    void settle()
    {
        testsupport::settleJobs([&] {
            const auto all = controller.documents();
            return std::any_of(all.begin(), all.end(), [](const auto& d) { return d->isExecuting(); });
        });
        uitest::runPostedCalls();
        // Deferred deletes are sent on their own because runPostedCalls leaves them aside.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are destroyed in reverse order, so the controller goes before the windows object it
    // was built on.
    testsupport::TempDir dir;
    testsupport::FakeAlerts alerts;
    QtDocumentWindows windows{nullptr};
    AppDocumentController controller{windows};
};

TEST_F(QtDocumentWindowsTest, AnArchiveThatCannotBeOpenedSaysSoOnItsOwnWindowWhichThenGoes)
{
    COFFER_REQUIRE_TOOL("python3");
    // The controller needs the windows object at construction, so the link back to the controller
    // is set here, once both exist.
    windows.setController(&controller);
    // The 4000-byte entry makes the archive large enough that its first third, used below, keeps
    // the start of a zip but loses its end.
    ASSERT_TRUE(testsupport::makeZip(dir / "good.zip", {{"a.txt", std::string(4000, 'a')}, {"b.txt", "b"}}));
    const std::string whole = testsupport::readFile(dir / "good.zip");
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
    };
    const Case cases[] = {
        {"a truncated zip", "damaged.zip", whole.substr(0, whole.size() / 3)},
        {"a text named as a zip", "notes.zip", "these are notes, not an archive\n"},
    };
    // The good archive is opened first, so its window exists and can be made active while the
    // failing archive raises its alert.
    const auto good = controller.openDocumentWithContentsOfURL(dir / "good.zip", true);
    settle();
    // A QPointer turns null if its widget is deleted, so the checks below never touch a freed
    // window.
    QPointer<QWidget> goodWindow = windows.windowOf(good.get());
    ASSERT_NE(goodWindow, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the size check counts only this case's alert.
        alerts.messages.clear();
        const std::string path = dir.write(c.file, c.bytes);
        // The alert comes while the other archive's window is the active one.
        std::shared_ptr<ZipDocument> failed;
        QPointer<QWidget> failedWindow;
        bool onFailedWindow = false;
        // Runs as the alert is presented, while the failed document may still have a window: it
        // captures that window for the checks below, then makes the good archive's window active.
        alerts.onMessage = [&](const AlertMessage& message) {
            // failed is captured by reference, so this sees the returned document only if the
            // alert comes after openDocumentWithContentsOfURL has returned, that is, during
            // settle.
            failedWindow = windows.windowOf(failed.get());
            onFailedWindow = failedWindow && windows.windowOf(message.owner) == failedWindow;
            goodWindow->activateWindow();
        };
        failed = controller.openDocumentWithContentsOfURL(path, true);
        ASSERT_NE(failed, good);
        settle();
        // The handler refers to this iteration's locals, so it is removed before they go out of
        // scope.
        alerts.onMessage = nullptr;

        ASSERT_EQ(alerts.messages.size(), 1u);
        const AlertMessage& alert = alerts.messages.front();
        EXPECT_EQ(alert.owner, failed.get());
        EXPECT_TRUE(onFailedWindow) << "the alert stands on no window of its archive";
        EXPECT_EQ(alert.style, AlertStyle::Warning);
        EXPECT_FALSE(alert.title.empty()) << "the engine's cause is not told";
        EXPECT_EQ(alert.information, path) << "the alert does not name the file";
        EXPECT_TRUE(failed->isClosed());
        // Passes whether the window was deleted (null pointer) or is only hidden.
        EXPECT_TRUE(!failedWindow || !failedWindow->isVisible()) << "the window of no archive stays";
        EXPECT_EQ(windows.windowOf(failed.get()), nullptr);
        EXPECT_FALSE(good->isClosed());
    }
}

} // namespace
