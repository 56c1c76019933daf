// The whole window over a real document: what a listing shows in the
// browser, the status line and the toolbar, and a selected text entry
// reaching the preview column.

#include "ui/DocumentContextMenu.h"
#include "ui/DocumentToolbar.h"
#include "ui/DocumentWindow.h"
#include "ui/ZipDocumentBrowser.h"
#include "document/ZipDocument.h"
#include "platform/MainQueue.h"
#include "preview/ElidedLabel.h"
#include "preview/PreviewViewController.h"
#include "support/DocumentFakes.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/SettleJobs.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <filesystem>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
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
    ASSERT_EQ(browser.selectedColumn(), 0) << "the first row is selected after the listing";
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

// The status line fits its text to the window: whole where there is room,
// shortened in its middle where there is not, its count and the path's
// end still in sight and the whole text in its tool tip.
TEST_F(DocumentWindowTest, TheStatusLineIsShortenedInItsMiddleInANarrowWindow)
{
    COFFER_REQUIRE_TOOL("python3");
    const std::string folder = "a folder whose name is much longer than a narrow window is wide";
    ASSERT_TRUE(testsupport::makeZip(dir / "long.zip", {{folder + "/a.txt", "hello"}}));
    auto* window = new DocumentWindow(doc, {});
    window->show();
    doc->loadFileStart(dir / "long.zip");
    settle();
    ElidedLabel& status = window->statusLabel();
    const QString whole = status.text();
    ASSERT_TRUE(whole.endsWith(QString::fromStdString("/" + folder + "/"))) << whole.toStdString();
    EXPECT_EQ(status.toolTip(), whole);

    for (const int width : {900, 320}) {
        SCOPED_TRACE(width);
        window->resize(width, 400);
        QCoreApplication::processEvents();
        const QString shown = status.shownText();
        EXPECT_LE(status.fontMetrics().horizontalAdvance(shown), status.contentsRect().width());
        if (width == 900) {
            EXPECT_EQ(shown, whole);
            continue;
        }
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith("1 items")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("window is wide/")) << shown.toStdString();
    }
    window->close();
    settle();
}

// Extract As... starts its chooser in the archive's folder and Zip As... in
// the first item's, never in the folder the program was started from.
TEST_F(DocumentWindowTest, ExtractAsAndZipAsChooseStartingBesideTheirFiles)
{
    COFFER_REQUIRE_TOOL("python3");
    std::filesystem::create_directory(dir / "archives");
    ASSERT_TRUE(testsupport::makeZip(dir / "archives/photos.zip", {{"a.txt", "a"}, {"b.txt", "b"}}));
    dir.write("items/notes.txt", "n");
    dir.write("other/x.txt", "x");
    ASSERT_NE(QDir::currentPath().toStdString(), dir / "archives");
    struct Case {
        const char* name;
        std::function<void()> fill;
        const char* action;
        std::string folder;
    };
    const Case cases[] = {
        {"Extract As...", [&] { doc->loadFileStart(dir / "archives/photos.zip"); }, "ToolBarItemUnArchiveTo",
         dir / "archives"},
        {"Zip As...", [&] { doc->loadFiles({dir / "items/notes.txt", dir / "other/x.txt"}); },
         "ToolBarItemSaveZipTo", dir / "items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc = std::make_shared<ZipDocument>();
        auto* window = new DocumentWindow(doc, {});
        window->show();
        c.fill();
        settle();
        window->toolbar().itemAction(c.action)->trigger();
        auto* chooser = window->findChild<QFileDialog*>();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->directory().absolutePath().toStdString(), c.folder);
        chooser->reject();
        settle();
        window->close();
        settle();
    }
}

// Wherever the toolbar is right-clicked, on its empty end or on the bar
// beside it, the same menu comes, and no item of it is blank.
TEST_F(DocumentWindowTest, EveryRightClickOnTheToolbarShowsItsOwnMenu)
{
    auto* window = new DocumentWindow(doc, {});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QWidget& toolbar = window->toolbar();
    const QPoint places[] = {
        toolbar.mapTo(window, QPoint(toolbar.width() - 3, toolbar.height() / 2)),
        window->menuBar()->mapTo(window, QPoint(window->menuBar()->width() - 3, window->menuBar()->height() / 2)),
    };
    for (const QPoint& place : places) {
        SCOPED_TRACE(place.x());
        QWidget* under = window->childAt(place);
        if (!under)
            under = window;
        const QPoint local = under->mapFrom(window, place);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
        QApplication::sendEvent(under, &event);
        QMenu* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
                shown = menu;
        ASSERT_NE(shown, nullptr) << "no menu";
        std::vector<std::string> names;
        for (const QAction* action : shown->actions()) {
            EXPECT_FALSE(action->text().isEmpty()) << "a blank item";
            names.push_back(action->objectName().toStdString());
        }
        EXPECT_EQ(names, std::vector<std::string>{"customizeToolbar"});
        shown->close();
        delete shown;
    }
    window->close();
    settle();
}

QAbstractItemView* columnShowing(ZipDocumentBrowser& browser, const QModelIndex& folder)
{
    for (auto* column : browser.viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
        if (!column->isHidden() && column->rootIndex() == folder)
            return column;
    return nullptr;
}

// The press, the menu the desktop asks for, the release.
void rightClick(QAbstractItemView& column, const QModelIndex& index)
{
    const QPoint at = column.visualRect(index).center();
    QTest::mousePress(column.viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, column.viewport()->mapToGlobal(at));
    QApplication::sendEvent(column.viewport(), &menu);
    QTest::mouseRelease(column.viewport(), Qt::RightButton, {}, at);
}

std::vector<std::string> itemNames(const QMenu& menu)
{
    std::vector<std::string> names;
    for (const QAction* action : menu.actions())
        names.push_back(action->objectName().toStdString());
    return names;
}

// A right-click chooses the row it is on, as a left click would, before
// the menu asks what is chosen: the menu, the preview and what the menu's
// items act on are that row's, whichever column it is in and whatever was
// chosen before.
TEST_F(DocumentWindowTest, ARightClickActsOnTheRowItIsOn)
{
    COFFER_REQUIRE_TOOL("python3");
    struct Case {
        const char* name;
        // A left click before, in the column of docs/; -1 for none.
        int chosenBefore;
        // The row right-clicked: in the column of docs/ or in column 0.
        bool inDocs;
        int row;
        std::vector<std::string> items;
        std::vector<std::string> extracted;
        const char* previewed; // nullptr: no text preview is asked for
    };
    const Case cases[] = {
        {"a file of the second column while its folder is chosen", -1, true, 1,
         {"extractSelected", "extractSelectedTo", "viewSelected", "revealInFinder"}, {"d3.txt", "docs.zip"}, "three"},
        {"a folder of the first column while a file below another is chosen", 0, false, 1,
         {"extractSelected", "extractSelectedTo", "revealInFinder"}, {"docs.zip", "images"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir here;
        ASSERT_TRUE(testsupport::makeZip(here / "docs.zip", {{"docs/d1.txt", "one"}, {"docs/d3.txt", "three"},
                                                              {"images/p.txt", "picture"}}));
        doc = std::make_shared<ZipDocument>();
        auto* window = new DocumentWindow(doc, {});
        testsupport::FakeShell shell;
        doc->setShell(&shell);
        window->show();
        doc->loadFileStart(here / "docs.zip");
        settle();
        ZipDocumentBrowser& browser = window->browser();
        const QModelIndex docs = browser.browserModel().index(0, 0);
        ASSERT_EQ(browser.selectedItems(0).front()->name(), "docs");
        if (c.chosenBefore >= 0) {
            (void)QTest::qWaitFor([&] { return columnShowing(browser, docs) != nullptr; }, 5000);
            QAbstractItemView* inDocs = columnShowing(browser, docs);
            ASSERT_NE(inDocs, nullptr);
            const QModelIndex row = browser.browserModel().index(c.chosenBefore, 0, docs);
            QTest::mouseClick(inDocs->viewport(), Qt::LeftButton, {}, inDocs->visualRect(row).center());
            settle();
            ASSERT_EQ(browser.selectedColumn(), 1);
        }

        const QModelIndex parent = c.inDocs ? docs : QModelIndex();
        // The view shows a new column once it has slid to it.
        (void)QTest::qWaitFor([&] { return columnShowing(browser, parent) != nullptr; }, 5000);
        QAbstractItemView* column = columnShowing(browser, parent);
        ASSERT_NE(column, nullptr);
        rightClick(*column, browser.browserModel().index(c.row, 0, parent));
        auto* menu = window->findChild<DocumentContextMenu*>();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(itemNames(*menu), c.items);
        QAction* extract = menu->findChild<QAction*>("extractSelected");
        ASSERT_NE(extract, nullptr);
        menu->close();
        extract->trigger();
        settle();
        EXPECT_EQ(testsupport::listFolder(here.path()), c.extracted);
        if (c.previewed) {
            const auto* text = window->preview().widget()->findChild<QTextEdit*>("textView");
            ASSERT_NE(text, nullptr) << "the right-clicked file is not previewed";
            EXPECT_EQ(text->toPlainText(), c.previewed);
        }
        window->close();
        settle();
        doc->setShell(nullptr);
    }
}

} // namespace
