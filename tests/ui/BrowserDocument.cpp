/*
 * Sets up and tears down the fixture that joins a real ZipDocument to a column browser. SetUp
 * clears three defaults keys, installs fake alerts, hands the document its window port and fake
 * sheet, panel and shell, and connects the browser's signals the way the window does. TearDown
 * waits for jobs before detaching and destroying the document, then drains the main queue. The
 * helpers build zips, open an archive and wait for its job, and read the names in column 0.
 */
#include "ui/BrowserDocument.h"

#include "appcore/AlertUtils.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "support/Fixtures.h"
#include "support/SettleJobs.h"

namespace uitest {

void BrowserDocumentTest::SetUp()
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Removing these keys keeps values left in the defaults from changing how the document behaves
    // in these tests.
    for (const char* key : {"isCloseWindowExtractByApp", "isAutoExtractFileArchive", "SYSTEM_ENCODING_HISTORY"})
        defaults.removeObjectForKey(key);
    AlertUtils::setPresenter(&alerts);
    doc->setWindow(&port);
    doc->setProgressSheet(&sheet);
    doc->setFolderPanel(&panel);
    doc->setShell(&shell);
    // As the window wires them.
    QObject::connect(&browser, &ZipDocumentBrowser::cellSelected, [this] { doc->browserCellSelected(); });
    // A delete request reaches the document only when it allows deleting, so on an opened archive
    // the request does nothing.
    QObject::connect(&browser, &ZipDocumentBrowser::deleteRequested, [this] {
        if (doc->isCanDeleteFiles())
            doc->deleteItems();
    });
    // An add request, likewise, reaches addToZip only when the document allows adding.
    QObject::connect(&browser, &ZipDocumentBrowser::addRequested, [this] {
        if (doc->isCanAddFileToZip())
            doc->addToZip();
    });
}

void BrowserDocumentTest::TearDown()
{
    // Settling first means no job is still running when the window is detached and the document
    // destroyed. Draining afterwards runs whatever those steps posted.
    settle();
    doc->setWindow(nullptr);
    AlertUtils::setPresenter(nullptr);
    doc.reset();
    platform::mainQueue().drain();
}

std::string BrowserDocumentTest::makeZip(const std::string& name,
                                         const std::vector<std::pair<std::string, std::string>>& entries)
{
    const std::string path = dir / name;
    // EXPECT rather than ASSERT records a failed zip but still returns the path, so the calling
    // test goes on and fails on its own checks.
    EXPECT_TRUE(testsupport::makeZip(path, entries)) << "python3 could not make " << path;
    return path;
}

void BrowserDocumentTest::open(const std::string& path)
{
    doc->loadFileStart(path);
    settle();
}

void BrowserDocumentTest::settle()
{
    // Settling keeps running queued jobs while the document exists and reports that it is
    // executing.
    testsupport::settleJobs([&] { return doc && doc->isExecuting(); });
}

std::vector<std::string> BrowserDocumentTest::columnZeroNames() const
{
    const ArchiveBrowserModel& model = browser.browserModel();
    std::vector<std::string> names;
    // rowCount with no parent counts the rows of column 0, the top level of the model.
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.index(row, 0).data().toString().toStdString());
    return names;
}

} // namespace uitest
