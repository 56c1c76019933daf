// The whole window over a real document: what a listing shows in the
// browser, the status line and the toolbar, and a selected text entry
// reaching the preview column.

#include "ui/DocumentToolbar.h"
#include "ui/DocumentWindow.h"
#include "ui/ZipDocumentBrowser.h"
#include "document/ZipDocument.h"
#include "platform/MainQueue.h"
#include "preview/PreviewViewController.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/SettleJobs.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBuffer>
#include <QImage>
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

// A long text entry is previewed from its first line, and the preview
// column is in sight whole beside the file's own column: at the default
// size at its full width, in a small window narrowed to the room there is,
// its picture scaled down to it.
TEST_F(DocumentWindowTest, APreviewIsSeenWholeBesideItsFilesColumnAtAnyWindowSize)
{
    COFFER_REQUIRE_TOOL("python3");
    std::string text;
    for (int line = 1; line <= 400; ++line)
        text += "line " + std::to_string(line) + " of a text whose lines are longer than a narrow column\n";
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    ASSERT_TRUE(testsupport::makeZip(dir / "long.zip", {{"a folder with a long name/long.txt", text},
                                                         {"a folder with a long name/picture.png", png.toStdString()}}));

    const struct {
        const char* name;
        QSize size;  // empty: the window's own
    } cases[] = {{"default size", {}}, {"small window", {520, 340}}};
    for (const auto& sized : cases) {
        SCOPED_TRACE(sized.name);
        doc = std::make_shared<ZipDocument>();
        auto* window = new DocumentWindow(doc, {});
        if (!sized.size.isEmpty())
            window->resize(sized.size);
        window->show();
        doc->loadFileStart(dir / "long.zip");
        settle();

        ZipDocumentBrowser& browser = window->browser();
        const int room = browser.viewport()->width() - ZipDocumentBrowser::ColumnWidth;
        if (!sized.size.isEmpty()) {
            ASSERT_LT(room, ZipDocumentBrowser::PreviewColumnWidth) << "the window is not small";
        }
        const auto previewColumn = [&] {
            const QWidget* column = window->preview().widget()->parentWidget();
            return QRect(column->mapTo(browser.viewport(), QPoint(0, 0)), column->size());
        };
        // The view slides to the column over a while, longer on a busy machine.
        const auto seenWhole = [&](const char* entry) {
            SCOPED_TRACE(entry);
            (void)QTest::qWaitFor([&] { return previewColumn().right() <= browser.viewport()->width(); }, 5000);
            const QRect shown = previewColumn();
            EXPECT_EQ(shown.width(), std::min(room, int(ZipDocumentBrowser::PreviewColumnWidth)));
            EXPECT_GE(shown.left(), ZipDocumentBrowser::ColumnWidth) << "the file's column is out of sight";
            EXPECT_LE(shown.right(), browser.viewport()->width()) << "the preview column is cut at the right";
            EXPECT_LE(window->preview().widget()->width(), shown.width());
            return shown;
        };

        // The entry is read on a worker after a short pause.
        const auto previewed = [&](const char* view) {
            (void)QTest::qWaitFor([&] {
                settle();
                return window->preview().widget()->findChild<QWidget*>(view) != nullptr;
            }, 5000);
        };
        QTest::keyClick(&browser, Qt::Key_Right);
        previewed("textView");
        const auto* shown = window->preview().widget()->findChild<QTextEdit*>("textView");
        ASSERT_NE(shown, nullptr);
        EXPECT_GT(shown->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(shown->verticalScrollBar()->value(), 0);
        seenWhole("text");

        QAbstractItemView* fileColumn = nullptr;
        for (auto* column : browser.viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
            if (column->rootIndex() == browser.currentIndex().parent())
                fileColumn = column;
        ASSERT_NE(fileColumn, nullptr);
        const QModelIndex picture = browser.currentIndex().siblingAtRow(1);
        QTest::mouseClick(fileColumn->viewport(), Qt::LeftButton, {}, fileColumn->visualRect(picture).center());
        previewed("imageView");
        const auto* image = window->preview().widget()->findChild<QLabel*>("imageView");
        ASSERT_NE(image, nullptr);
        const QRect column = seenWhole("picture");
        EXPECT_LE(image->pixmap().width(), column.width()) << "the picture is not scaled to the column";
        EXPECT_LE(image->pixmap().height(), image->height());

        window->close();
        settle();
    }
}

} // namespace
