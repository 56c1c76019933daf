// The window from the keyboard: where the focus starts, the menu's keys
// whatever widget has the focus, Return on an entry, and the keys that
// close the program's own small windows.

#include "appcore/AlertUtils.h"
#include "ui/DocumentToolbar.h"
#include "ui/DocumentWindow.h"
#include "ui/PanelProgressView.h"
#include "ui/PreferencesWindow.h"
#include "ui/ToolbarCustomizeDialog.h"
#include "ui/ZipDocumentBrowser.h"
#include "base/text/EncodingUtil.h"
#include "document/ZipDocument.h"
#include "preview/PreviewViewController.h"
#include "support/DocumentFakes.h"
#include "support/Fixtures.h"
#include "support/RequiredTool.h"
#include "support/SettleJobs.h"
#include "support/TempDir.h"
#include "ui/QtTestEnvironment.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace {

// Drives a real document window from the keyboard and checks where each key lands. show() makes
// the window, waits until it is active and, given an archive, loads it and settles, so a test
// starts with the focus already in a column. Keys go through QTest to QApplication::focusWidget(),
// and settle() runs the document's jobs and posted calls before anything is checked. The window is
// held in a QPointer, so a test and TearDown can tell a window the program deleted from one still
// open.
class DocumentWindowKeysTest : public uitest::UiTest {
protected:
    void TearDown() override
    {
        // The close goes first so that its continuations run in settle(); the delete then goes
        // through the QPointer, which is null, making it a no-op, when the window already deleted
        // itself.
        if (window_)
            window_->close();
        settle();
        delete window_.data();
        AlertUtils::setPresenter(nullptr);
    }
    void settle()
    {
        // The document's own jobs are waited out first, and only then the calls they posted to the
        // main queue, where their results reach the widgets.
        testsupport::settleJobs([&] { return doc->isExecuting(); });
        uitest::runPostedCalls();
    }
    // An active window, opened on the archive when there is one.
    DocumentWindow& show(const std::string& archive = {})
    {
        window_ = new DocumentWindow(doc, {});
        window_->show();
        window_->activateWindow();
        // The window must be active before the load, or the focus does not land in its first
        // column; EXPECT, not ASSERT, because this function returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
        // With no archive the window stays empty; a load is settled here so that the listing is
        // complete when show() returns.
        if (!archive.empty()) {
            doc->loadFileStart(archive);
            settle();
        }
        return *window_;
    }
    // The column that lists the archive's top level.
    static QAbstractItemView* firstColumn(ZipDocumentBrowser& browser)
    {
        // Only direct children of the viewport are columns; a hidden one or one rooted at a folder
        // index is skipped, leaving the visible top-level column, or nullptr when there is none.
        for (auto* column : browser.viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
            if (!column->isHidden() && !column->rootIndex().isValid())
                return column;
        return nullptr;
    }
    std::string filesOnlyZip()
    {
        // Files only, a.txt first, so the first row is a file and no folder column opens beside
        // it.
        EXPECT_TRUE(testsupport::makeZip(dir / "files.zip", {{"a.txt", "aa"}, {"b.odt", "bb"}}));
        return dir / "files.zip";
    }

    testsupport::TempDir dir;
    std::shared_ptr<ZipDocument> doc = std::make_shared<ZipDocument>();
    QPointer<DocumentWindow> window_;
};

TEST_F(DocumentWindowKeysTest, TheFocusStartsOnTheFirstRowSelectedAndDownMovesThereNotTheEncoding)
{
    COFFER_REQUIRE_TOOL("python3");
    // Both an empty window and an opened archive must start with the focus in the top-level
    // column; the empty one has nothing more to check.
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened archive" : "empty window");
        doc = std::make_shared<ZipDocument>();
        DocumentWindow& window = show(opened ? filesOnlyZip() : std::string());
        ZipDocumentBrowser& browser = window.browser();
        QAbstractItemView* first = firstColumn(browser);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), first);
        if (!opened) {
            window.close();
            settle();
            continue;
        }
        ASSERT_EQ(browser.currentIndex().row(), 0) << "the first row is current";
        ASSERT_EQ(browser.selectedItems(0).size(), 1u) << "a file standing first is selected as a folder is";
        EXPECT_EQ(browser.selectedItems(0).front()->name(), "a.txt");
        const auto* text = window.preview().widget()->findChild<QTextEdit*>("textView");
        ASSERT_NE(text, nullptr) << "the first file is not previewed";
        EXPECT_EQ(text->toPlainText(), "aa");

        // Down goes to whatever holds the focus; the encoding popup staying at index 0 and no
        // encoding stored for the zip show that it moved the selection and not the popup.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        settle();
        ASSERT_EQ(browser.selectedItems(0).size(), 1u);
        EXPECT_EQ(browser.selectedItems(0).front()->name(), "b.odt");
        EXPECT_EQ(window.toolbar().encodingPopup()->currentIndex(), 0);
        EXPECT_EQ(EncodingUtil::getFileEncoding(dir / "files.zip"), "");
    }
}

TEST_F(DocumentWindowKeysTest, MenuKeysWorkWithTheFocusInAColumn)
{
    COFFER_REQUIRE_TOOL("python3");
    DocumentWindow& window = show(filesOnlyZip());
    QWidget* column = QApplication::focusWidget();
    ASSERT_EQ(column, firstColumn(window.browser()));

    // Sent to the column rather than to the window, so the menu's shortcut must work with a column
    // holding the focus.
    QTest::keyClick(column, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(PreferencesWindow::instance().isVisible()) << "Ctrl+, shows the Preferences";
    PreferencesWindow::instance().close();
    uitest::runPostedCalls();

    // The Preferences window may still be active after its close; without this the Ctrl+W would
    // not reach the document window.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(column, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(doc->isClosed());
    // window_ is null when the close deleted the window, and a hidden window counts as closed too.
    EXPECT_TRUE(!window_ || !window_->isVisible()) << "the first Ctrl+W closes the window";
}

// The progress sheet is a window of its own: the menu's Close and Quit keys
// reach their question from it, with the focus on its Cancel button, as
// from a column of the window under it.
TEST_F(DocumentWindowKeysTest, CloseAndQuitKeysWorkFromTheProgressSheetAndUnderIt)
{
    COFFER_REQUIRE_TOOL("python3");
    struct Case {
        const char* name;
        Qt::Key key;
        const char* action;
        bool onTheSheet;
    };
    const Case cases[] = {
        {"Ctrl+W on the sheet", Qt::Key_W, "closeWindow", true},
        {"Ctrl+Q on the sheet", Qt::Key_Q, "quitApplication", true},
        {"Ctrl+W under the sheet", Qt::Key_W, "closeWindow", false},
        {"Ctrl+Q under the sheet", Qt::Key_Q, "quitApplication", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc = std::make_shared<ZipDocument>();
        DocumentWindow& window = show(filesOnlyZip());
        QWidget* column = QApplication::focusWidget();
        ASSERT_EQ(column, firstColumn(window.browser()));
        // The sheet is found among the window's children by type; the QPointer shows whether the
        // close or the quit destroyed it.
        QPointer<PanelProgressView> sheet = window.findChild<PanelProgressView*>();
        ASSERT_TRUE(sheet);
        sheet->begin(false);
        // begin() shows the sheet only after ShowAfterMs, so the wait allows that delay plus two
        // seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, PanelProgressView::ShowAfterMs + 2000));
        QWidget* target = column;
        if (c.onTheSheet) {
            // A transient window counts as active with its parent: the
            // application's own active window is what the keys go by.
            sheet->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }));
            sheet->cancelBtn->setFocus();
            target = sheet->cancelBtn;
        } else {
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
        }
        // The spy counts the menu action's triggers rather than their effect, so each case asks
        // for exactly one trigger per key.
        QSignalSpy triggered(window.menuBar()->findChild<QAction*>(c.action), &QAction::triggered);
        QTest::keyClick(target, c.key, Qt::ControlModifier);
        EXPECT_EQ(triggered.count(), 1);
        // end() only on a sheet that survived the key.
        if (sheet)
            sheet->end(0);
        if (window_)
            window_->close();
        settle();
    }
}

TEST_F(DocumentWindowKeysTest, EscAndCtrlWCloseThePreferencesAndTheToolbarsCustomization)
{
    COFFER_REQUIRE_TOOL("python3");
    DocumentWindow& window = show(filesOnlyZip());
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Each key is tried on both small windows, each opened afresh.
    for (const Key key : {Key{Qt::Key_Escape, Qt::NoModifier}, Key{Qt::Key_W, Qt::ControlModifier}}) {
        SCOPED_TRACE(QKeySequence(key.key | key.modifiers).toString().toStdString());
        const std::function<QWidget*()> opens[] = {
            [] {
                PreferencesWindow::showWindow();
                return &PreferencesWindow::instance();
            },
            [&] {
                ToolbarCustomizeDialog* dialog = window.toolbar().customizeDialog();
                dialog->show();
                return dialog;
            },
        };
        for (const auto& open : opens) {
            QPointer<QWidget> shown = open();
            shown->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
            // A window with no focus widget gets the key itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown.data(), key.key,
                            key.modifiers);
            uitest::runPostedCalls();
            // A deleted window counts as closed as well as a hidden one.
            EXPECT_TRUE(!shown || !shown->isVisible()) << shown->windowTitle().toStdString();
        }
    }
    // Neither Esc nor Ctrl+W may reach the document window under them.
    EXPECT_FALSE(doc->isClosed()) << "the document window stays";
}

// Keys typed faster than the view moves to a new column: each starts where
// the one before ended, in whatever column that was, at any window size.
TEST_F(DocumentWindowKeysTest, EveryKeyOfABurstIsHonouredInOrder)
{
    COFFER_REQUIRE_TOOL("python3");
    // Top level is a, b, c, data. With the arrows, Home, then three Downs reach data (row 3),
    // Right opens set01 in column 1, Right opens item001 in column 2, and two Downs end on
    // item003. The typed D reaches data, and the same Rights and Downs follow.
    std::vector<std::pair<std::string, std::string>> entries{{"a/a.txt", "a"}, {"b/b.txt", "b"}, {"c/c.txt", "c"}};
    for (int item = 1; item <= 5; ++item)
        entries.push_back({"data/set01/item00" + std::to_string(item) + ".txt", "x"});
    entries.push_back({"data/set02/item001.txt", "x"});
    ASSERT_TRUE(testsupport::makeZip(dir / "sets.zip", entries));
    struct Case {
        const char* name;
        QSize size; // empty: the window's own
        std::vector<Qt::Key> keys;
    };
    const Case cases[] = {
        {"arrows", {},
         {Qt::Key_Home, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down,
          Qt::Key_Down}},
        {"type-ahead in a small window", {560, 380},
         {Qt::Key_D, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc = std::make_shared<ZipDocument>();
        DocumentWindow& window = show();
        // In the small window a new column lies outside the view, which must slide before showing
        // it.
        if (!c.size.isEmpty())
            window.resize(c.size);
        doc->loadFileStart(dir / "sets.zip");
        settle();
        // As fast as the keyboard sends them: nothing of the view's own
        // runs between two keys, each goes where the focus is then.
        for (const Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        settle();
        ZipDocumentBrowser& browser = window.browser();
        ASSERT_EQ(browser.selectedColumn(), 2);
        ASSERT_EQ(browser.selectedItems(2).size(), 1u);
        EXPECT_EQ(browser.selectedItems(2).front()->path(), "data/set01/item003.txt");
        EXPECT_EQ(browser.selectedItems(1).front()->name(), "set01");
        window.close();
        settle();
    }
}

// Return on an entry is a double click: it opens the entry, once; the
// first row, current from the start, opens before anything is selected.
TEST_F(DocumentWindowKeysTest, ReturnOpensTheCurrentEntry)
{
    COFFER_REQUIRE_TOOL("python3");
    DocumentWindow& window = show(filesOnlyZip());
    testsupport::FakeShell shell;
    // The fake shell records each path the document asks to open.
    doc->setShell(&shell);
    QWidget* column = QApplication::focusWidget();

    // This Return comes before any key has moved the selection, so it must open a.txt, the row
    // that is current from the start.
    QTest::keyClick(column, Qt::Key_Return);
    settle();
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_TRUE(shell.opened[0].ends_with("/a.txt")) << shell.opened[0];

    QTest::keyClick(column, Qt::Key_Down);
    settle();
    QTest::keyClick(column, Qt::Key_Return);
    settle();
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_TRUE(shell.opened[1].ends_with("/b.odt")) << shell.opened[1];
    EXPECT_EQ(window.browser().selectedItems(0).front()->name(), "b.odt");
    // The shell is local to the test while doc stays in the fixture until TearDown, so it is
    // detached before it is destroyed.
    doc->setShell(nullptr);
}

} // namespace
