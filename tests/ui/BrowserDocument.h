#pragma once
// A real archive document shown in a column browser: the window's port
// forwards to the browser, and the browser's requests reach the document
// as the window passes them. Jobs run through the main queue, drained by
// the test's own thread (the ui tests install no Qt dispatcher for good).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/ZipDocumentBrowser.h"
#include "document/IDocumentWindow.h"
#include "document/ZipDocument.h"
#include "support/DocumentFakes.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

namespace uitest {

// The document's view of a window that holds only the browser.
class BrowserPort : public IDocumentWindow {
public:
    explicit BrowserPort(ZipDocumentBrowser& browser) : browser_(browser) {}

    void reloadBrowser() override { browser_.reloadBrowser(); }
    void selectRowInColumnZero(size_t row) override { browser_.selectRowInColumnZero(static_cast<int>(row)); }
    void setStatusText(const std::string& text) override { status = text; }
    void setEncodingSelected(size_t) override {}
    void revalidate(bool) override {}
    int selectedColumn() const override { return browser_.selectedColumn(); }
    std::vector<std::shared_ptr<IFileEntry>> selectedItems(int column) const override
    {
        return browser_.selectedItems(column);
    }
    void show() override {}
    void close() override {}

    std::string status;

private:
    ZipDocumentBrowser& browser_;
};

class BrowserDocumentTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A zip of (name, data) pairs in the test's folder; its path.
    std::string makeZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries);
    // Opens the archive and lets its listing run to the end.
    void open(const std::string& path);
    // Runs the main queue until no job runs and nothing waits.
    void settle();
    // The names shown in column 0.
    std::vector<std::string> columnZeroNames() const;

    testsupport::TempDir dir;
    testsupport::FakeSheet sheet;
    testsupport::FakePanel panel;
    testsupport::FakeShell shell;
    testsupport::FakeAlerts alerts;
    std::shared_ptr<ZipDocument> doc = std::make_shared<ZipDocument>();
    ZipDocumentBrowser browser{ArchiveBrowserModel::rootOf(doc)};
    BrowserPort port{browser};
};

} // namespace uitest
