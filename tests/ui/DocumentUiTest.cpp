/*
 * Shared fixture for the document UI tests: SetUp removes the stored settings the tests touch,
 * sends alerts to a fake presenter and gives a fresh ZipDocument the fake window, progress sheet,
 * folder panel and shell. make fills the document as empty, as two files loaded for zipping, or as
 * an opened zip that python3 builds, then waits for its jobs. select sets the window's per-column
 * selection from the document's root rows, and row and topNames read those rows. TearDown waits
 * for jobs, detaches the presenter, releases the document and drains the main queue, in that
 * order.
 */
#include "ui/DocumentUiTest.h"

#include "appcore/AlertUtils.h"
#include "appcore/Preferences.h"
#include "ui/ToolbarItems.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "support/Fixtures.h"
#include "support/SettleJobs.h"

namespace uitest {

// Names for test labels and printed rows; the empty string is reached only for a value outside the
// enumeration.
const char* name(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Empty:
        return "empty";
    case DocumentKind::Composing:
        return "composing";
    case DocumentKind::Opened:
        return "opened archive";
    }
    return "";
}

const char* name(Selected selected)
{
    switch (selected) {
    case Selected::Nothing:
        return "nothing selected";
    case Selected::OneLeaf:
        return "one leaf selected";
    case Selected::ColumnZeroRows:
        return "column 0 rows selected";
    }
    return "";
}

void DocumentUiTest::SetUp()
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Removing these keys keeps settings from an earlier run or test out of this one.
    for (const std::string& key : {std::string("isAutoExtractFileArchive"), std::string("SYSTEM_ENCODING_HISTORY"),
                                   std::string("SandBoxBookMarkURLS"), std::string("ISIgnoreHiddenFileWhileArchive"),
                                   ToolbarItems::configurationKey()})
        defaults.removeObjectForKey(key);
    // A whole extraction would otherwise close the window it reports to.
    Preferences::savegetIsCloseWindowExtractByAppValue(false);
    AlertUtils::setPresenter(&alerts);
    doc = std::make_shared<ZipDocument>();
    doc->setWindow(&window);
    doc->setProgressSheet(&sheet);
    doc->setFolderPanel(&panel);
    doc->setShell(&shell);
}

void DocumentUiTest::TearDown()
{
    // Jobs finish before the presenter and the document go, and draining the main queue last runs
    // whatever they posted.
    settle();
    AlertUtils::setPresenter(nullptr);
    doc.reset();
    platform::mainQueue().drain();
}

void DocumentUiTest::make(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Empty:
        return;
    case DocumentKind::Composing:
        // Loaded as two top rows, "folder" holding inner.txt and "top.txt".
        dir.write("items/folder/inner.txt", "inner");
        dir.write("items/top.txt", "top");
        doc->loadFiles({dir / "items/folder", dir / "items/top.txt"});
        break;
    case DocumentKind::Opened:
        // A failed assert returns from make early, and the caller's ASSERT_NO_FATAL_FAILURE then
        // stops the test.
        ASSERT_TRUE(testsupport::makeZip(dir / "photos.zip", {{"folder/", ""}, {"folder/a.txt", "a"}, {"b.txt", "b"}}))
            << "python3 could not make the zip";
        doc->loadFileStart(dir / "photos.zip");
        break;
    }
    // Both loads run jobs, so this waits for them before a test reads any rows.
    settle();
}

void DocumentUiTest::settle()
{
    // Waiting ends once the document is released or no longer executing.
    testsupport::settleJobs([&] { return doc && doc->isExecuting(); });
}

void DocumentUiTest::select(Selected selected)
{
    // Every kind starts from no selection and column -1.
    window.selection.clear();
    window.column = -1;
    switch (selected) {
    case Selected::Nothing:
        return;
    // Selects folder in column 0 and its single leaf child in column 1, making column 1 current;
    // the asserts fail when the tree lacks that shape.
    case Selected::OneLeaf: {
        const auto folder = row("folder");
        ASSERT_TRUE(folder);
        const auto inside = folder->children();
        ASSERT_EQ(inside.size(), 1u);
        ASSERT_TRUE(inside.front()->isLeaf());
        window.selection[0] = {folder};
        window.selection[1] = inside;
        window.column = 1;
        return;
    }
    case Selected::ColumnZeroRows: {
        const auto root = doc->rootItemForBrowser();
        ASSERT_TRUE(root);
        // Every root row is selected, with column 0 current.
        window.selection[0] = root->children();
        window.column = 0;
        return;
    }
    }
}

// Returns the first root row with the wanted name, or null when there is no root or no row
// matches.
std::shared_ptr<IFileEntry> DocumentUiTest::row(const std::string& wanted) const
{
    const auto root = doc->rootItemForBrowser();
    if (!root)
        return nullptr;
    for (const auto& child : root->children())
        if (child->name() == wanted)
            return child;
    return nullptr;
}

std::vector<std::string> DocumentUiTest::topNames() const
{
    std::vector<std::string> names;
    // Stays empty when the document has no root.
    if (const auto root = doc->rootItemForBrowser())
        for (const auto& child : root->children())
            names.push_back(child->name());
    return names;
}

} // namespace uitest
