// A window's jobs end in what the user is told: an extraction that wrote
// nothing says so, and a zip written without what it cannot hold names it.

#include "appcore/AlertUtils.h"
#include "appcore/Preferences.h"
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
#include <QItemSelectionModel>
#include <QPointer>

#include <sys/stat.h>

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

// One entry of the archive cannot be read: nothing at all is extracted,
// and the alert says so before it says why, for the whole archive as for
// a selection of its entries.
TEST_F(DocumentWindowJobsTest, AnExtractionWithAFailedEntrySaysNothingWasExtractedAndWhy)
{
    COFFER_REQUIRE_TOOL("python3");
    // b.txt is packed with a method the reader does not know.
    ASSERT_EQ(run("python3 -c " + quote("import zipfile, sys\n"
                                         "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                         "z.writestr('a.txt', 'a' * 100)\n"
                                         "z.writestr('b.txt', 'b' * 100, zipfile.ZIP_BZIP2)\n"
                                         "z.close()\n") +
                  " " + quote(dir / "mixed.zip")),
              0);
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

} // namespace
