// The whole window over a real document: what a listing shows in the
// browser, the status line and the toolbar, and a selected text entry
// reaching the preview column.

#include "app/DocumentToolbar.h"
#include "app/DocumentWindow.h"
#include "app/ZipDocumentBrowser.h"
#include "document/ZipDocument.h"
#include "platform/MainQueue.h"
#include "preview/PreviewViewController.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/SettleJobs.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QScrollBar>
#include <QTextEdit>

namespace {

class DocumentWindowTest : public uitest::UiTest {
protected:
    void settle()
    {
        testsupport::settleJobs([&] { return doc->isExecuting(); });
        uitest::runPostedCalls();
    }

    testsupport::TempDir dir;
    std::shared_ptr<ZipDocument> doc = std::make_shared<ZipDocument>();
};

TEST_F(DocumentWindowTest, AListedArchiveFillsTheBrowserTheStatusLineAndThePreview)
{
    COFFER_REQUIRE_TOOL("python3");
    ASSERT_TRUE(testsupport::makeZip(dir / "photos.zip", {{"folder/a.txt", "hello"}, {"b.txt", "bb"}}));
    auto* window = new DocumentWindow(doc, {});
    window->show();
    doc->loadFileStart(dir / "photos.zip");
    settle();

    ZipDocumentBrowser& browser = window->browser();
    EXPECT_EQ(browser.browserModel().rowCount(), 2);
    ASSERT_EQ(browser.selectedColumn(), 0) << "the first folder is selected after the listing";
    EXPECT_EQ(browser.selectedItems(0).front()->name(), "folder");
    // A folder made for the paths below it is named from the root.
    EXPECT_EQ(window->statusLabel().text(), "1 items , 5B - /folder/");
    EXPECT_TRUE(window->toolbar().itemAction("ToolBarItemUnArchive")->isEnabled());
    EXPECT_FALSE(window->toolbar().itemAction("ToolBarItemAddToZip")->isEnabled());

    // Into the folder with the keyboard: its text file is previewed.
    QTest::keyClick(&browser, Qt::Key_Right);
    settle();
    EXPECT_EQ(browser.selectedColumn(), 1);
    EXPECT_EQ(window->statusLabel().text().endsWith(" - folder/a.txt"), true) << window->statusLabel().text().toStdString();
    const auto* text = window->preview().widget()->findChild<QTextEdit*>("textView");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "hello");

    window->close();
    settle();
}

// At the window's default size a long text entry is previewed from its
// first line, and the preview column is in sight whole.
TEST_F(DocumentWindowTest, ALongTextEntryIsPreviewedFromItsFirstLineInAColumnSeenWhole)
{
    COFFER_REQUIRE_TOOL("python3");
    std::string text;
    for (int line = 1; line <= 400; ++line)
        text += "line " + std::to_string(line) + "\n";
    ASSERT_TRUE(testsupport::makeZip(dir / "long.zip", {{"a folder with a long name/long.txt", text}}));
    auto* window = new DocumentWindow(doc, {});
    window->show();
    doc->loadFileStart(dir / "long.zip");
    settle();

    ZipDocumentBrowser& browser = window->browser();
    QTest::keyClick(&browser, Qt::Key_Right);
    settle();
    QTest::qWait(400);
    const auto* shown = window->preview().widget()->findChild<QTextEdit*>("textView");
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(shown->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(shown->verticalScrollBar()->value(), 0);
    const QRect column(window->preview().widget()->parentWidget()->mapTo(browser.viewport(), QPoint(0, 0)),
                       window->preview().widget()->parentWidget()->size());
    EXPECT_GE(column.left(), 0);
    EXPECT_LE(column.right(), browser.viewport()->width()) << "the preview column is cut at the right";

    window->close();
    settle();
}

} // namespace
