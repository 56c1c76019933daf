#include "ui/ZipDocumentBrowser.h"

#include "ui/FileSystemBrowserCell.h"
#include "ui/BrowserColumns.h"
#include "ui/BrowserFakes.h"
#include "ui/QtTestEnvironment.h"

#include <functional>
#include <map>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTest>

namespace {

using uitest::FakeEntry;
using uitest::file;
using uitest::folder;

using Names = std::vector<std::string>;

Names namesOf(const std::vector<std::shared_ptr<IFileEntry>>& items)
{
    Names names;
    for (const auto& item : items)
        names.push_back(item ? item->name() : "(none)");
    return names;
}

// The application's style without its animations: a column view then
// settles its columns at once, as it does when nothing needs scrolling.
class StillStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        return hint == SH_Widget_Animation_Duration ? 0 : QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

class ZipDocumentBrowserTest : public uitest::UiTest {
protected:
    // Before the browser, which may use it until it goes.
    StillStyle still;
    // Column 0: A/ (a1, B/ (b1, b2), a3), C/, =notes.txt, top.txt
    std::shared_ptr<FakeEntry> root = folder(
        "/", {folder("A", {file("a1"), folder("B", {file("b1"), file("b2")}), file("a3")}), folder("C"),
              file("=notes.txt"), file("top.txt")});
    ZipDocumentBrowser browser{[this] { return root; }};
    const ArchiveBrowserModel& model = browser.browserModel();

    QModelIndex A() const { return model.index(0, 0); }
    QModelIndex B() const { return model.index(1, 0, A()); }

    QListView* column(const QModelIndex& parent = {}) const { return uitest::browserColumn(browser, parent); }

    // A real click on the row, in the column that shows it.
    void click(const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QListView* list = column(index.parent());
        ASSERT_NE(list, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
    }

    // As a click on the row does.
    void choose(const QModelIndex& index)
    {
        browser.selectionModel()->setCurrentIndex(index,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // As a Ctrl-click on another row does.
    void add(const QModelIndex& index)
    {
        browser.selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Drags the column's resize grip sideways. Each event is made just
    // before it is sent: a mouse event takes the pointer's state when made.
    static void dragGrip(QAbstractItemView& of, int by)
    {
        QWidget* grip = of.cornerWidget();
        ASSERT_NE(grip, nullptr);
        const QPoint from(2, 2);
        const QPoint to = from + QPoint(by, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, grip->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &press);
        QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, grip->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &release);
    }
};

TEST_F(ZipDocumentBrowserTest, EveryColumnUsesTheCellAndTakesSeveralRows)
{
    EXPECT_EQ(browser.objectName(), "zipDocumentBrowser");
    choose(A());
    const std::vector<QListView*> columns = {column(), column(A())};
    for (size_t at = 0; at < columns.size(); ++at) {
        SCOPED_TRACE("column " + std::to_string(at));
        ASSERT_NE(columns[at], nullptr);
        EXPECT_NE(qobject_cast<FileSystemBrowserCell*>(columns[at]->itemDelegate()), nullptr);
        EXPECT_EQ(columns[at]->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(columns[at]->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_FALSE(columns[at]->dragEnabled());
    }
}

// The deepest column answers its selected rows; a column before it, the
// one item on the path to them.
TEST_F(ZipDocumentBrowserTest, SelectionIsReadFromTheDeepestColumnAndItsPath)
{
    struct Case {
        const char* name;
        std::function<void()> select;
        int column;
        std::map<int, Names> items;
    };
    const Case cases[] = {
        {"nothing", [] {}, -1, {{-1, {}}, {0, {}}}},
        {"a folder of column 0", [&] { choose(A()); }, 0, {{0, {"A"}}, {1, {}}}},
        {"rows of column 0, picked bottom first",
         [&] {
             choose(model.index(3, 0));
             add(A());
         },
         0,
         {{0, {"A", "top.txt"}}}},
        {"a folder of column 1", [&] { choose(B()); }, 1, {{-1, {}}, {0, {"A"}}, {1, {"B"}}, {2, {}}}},
        {"rows of column 2",
         [&] {
             choose(model.index(1, 0, B()));
             add(model.index(0, 0, B()));
         },
         2,
         {{0, {"A"}}, {1, {"B"}}, {2, {"b1", "b2"}}, {3, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser.reloadBrowser();
        c.select();
        EXPECT_EQ(browser.selectedColumn(), c.column);
        for (const auto& [at, names] : c.items)
            EXPECT_EQ(namesOf(browser.selectedItems(at)), names) << "column " << at;
    }
}

// The folders that lead to the selected row stay marked in their columns,
// in the inactive highlight, so the way back is seen.
TEST_F(ZipDocumentBrowserTest, FoldersOnThePathToTheSelectionAreHighlighted)
{
    browser.resize(800, 300);
    browser.show();
    const QModelIndex b1 = model.index(0, 0, B());
    choose(b1);
    EXPECT_TRUE(browser.isOnSelectionPath(A()));
    EXPECT_TRUE(browser.isOnSelectionPath(B()));
    EXPECT_FALSE(browser.isOnSelectionPath(b1));
    EXPECT_FALSE(browser.isOnSelectionPath(model.index(1, 0)));
    EXPECT_FALSE(browser.isOnSelectionPath(QModelIndex()));

    QListView* first = column();
    ASSERT_NE(first, nullptr);
    const QImage shot = first->viewport()->grab().toImage();
    const auto cornerOf = [&](const QModelIndex& index) {
        const QRect rect = first->visualRect(index);
        return QColor(shot.pixel(rect.left() + 1, rect.center().y()));
    };
    const QColor highlight = first->palette().color(QPalette::Inactive, QPalette::Highlight);
    EXPECT_EQ(cornerOf(A()), highlight);
    EXPECT_NE(cornerOf(model.index(1, 0)), highlight);

    choose(model.index(1, 0));
    EXPECT_FALSE(browser.isOnSelectionPath(A()));
}

// A column after the first keeps a selection of its own; what the user
// picks there with the mouse is what the document reads, and what the
// keys pick there is what the column shows.
TEST_F(ZipDocumentBrowserTest, ADeeperColumnsSelectionIsTheBrowsersBothWays)
{
    browser.resize(800, 300);
    browser.show();
    const QModelIndex b1 = model.index(0, 0, B());
    const QModelIndex b2 = model.index(1, 0, B());
    click(A());
    click(B());
    click(b1);
    click(b2, Qt::ControlModifier);
    EXPECT_EQ(namesOf(browser.selectedItems(2)), (Names{"b1", "b2"}));

    choose(b1); // as an arrow key does
    QListView* third = column(B());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->selectionModel()->selectedRows(), QModelIndexList{b1});

    click(b2, Qt::ControlModifier);
    EXPECT_EQ(namesOf(browser.selectedItems(2)), (Names{"b1", "b2"}));
    click(b1, Qt::ControlModifier);
    EXPECT_EQ(namesOf(browser.selectedItems(2)), (Names{"b2"}));
}

TEST_F(ZipDocumentBrowserTest, SelectRowInColumnZeroSelectsThatRowAlone)
{
    choose(B());
    browser.selectRowInColumnZero(1);
    EXPECT_EQ(browser.selectedColumn(), 0);
    EXPECT_EQ(namesOf(browser.selectedItems(0)), Names{"C"});
    EXPECT_EQ(browser.currentIndex(), model.index(1, 0));

    browser.selectRowInColumnZero(10);
    EXPECT_EQ(namesOf(browser.selectedItems(0)), Names{"C"}) << "a row past the end changes nothing";
}

// Columns: 0 the root's, 1 A's, 2 B's, then b1's preview.
TEST_F(ZipDocumentBrowserTest, NodeAtRowReadsTheShownColumns)
{
    choose(model.index(0, 0, B()));
    struct Case {
        int row;
        int column;
        std::string name;
    };
    const Case cases[] = {
        {-1, -1, "(none)"}, {0, -1, "(none)"}, {-1, 0, "/"},      {1, 0, "C"},
        {9, 0, "(none)"},   {-1, 1, "A"},      {2, 1, "a3"},      {-1, 2, "B"},
        {1, 2, "b2"},       {0, 3, "(none)"},  {-1, 3, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf({browser.fileSystemNodeAtRow(c.row, c.column)}), Names{c.name})
            << "row " << c.row << " of column " << c.column;
}

TEST_F(ZipDocumentBrowserTest, ColumnsAre190WideAndThePreview500)
{
    QWidget preview;
    browser.setPreviewWidget(&preview);
    browser.resize(1200, 300);
    browser.show();
    struct Case {
        const char* name;
        std::function<QModelIndex()> current;
        QList<int> widths;
    };
    const Case cases[] = {
        {"root only", [] { return QModelIndex(); }, {190}},
        {"a folder", [&] { return A(); }, {190, 190}},
        {"a file", [&] { return model.index(0, 0, A()); }, {190, 190, 500}},
        {"a folder where the preview was", [&] { return B(); }, {190, 190, 190}},
        {"a file deeper", [&] { return model.index(0, 0, B()); }, {190, 190, 190, 500}},
        {"a file of column 0", [&] { return model.index(3, 0); }, {190, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (const QModelIndex index = c.current(); index.isValid())
            choose(index);
        EXPECT_EQ(browser.columnWidths(), c.widths);
    }

    // Too narrow for both, the preview has the room beside the file's column.
    browser.resize(520, 300);
    const int room = browser.viewport()->width() - 190;
    ASSERT_LT(room, 500);
    EXPECT_EQ(browser.columnWidths(), (QList<int>{190, room}));
    EXPECT_EQ(browser.previewColumnWidth(), room);
    choose(model.index(0, 0, B()));
    EXPECT_EQ(browser.columnWidths(), (QList<int>{190, 190, 190, room}));
    browser.resize(1200, 300);
    EXPECT_EQ(browser.columnWidths(), (QList<int>{190, 190, 190, 500})) << "a wider window widens it again";
}

// A window made narrow while a file is previewed scrolls to show the file's
// column and the whole preview, as choosing the file there would.
TEST_F(ZipDocumentBrowserTest, ANarrowedWindowShowsThePreviewWhole)
{
    QWidget preview;
    browser.setPreviewWidget(&preview);
    browser.resize(1200, 300);
    browser.show();
    choose(model.index(0, 0, A()));
    ASSERT_EQ(browser.columnWidths(), (QList<int>{190, 190, 500}));

    browser.resize(520, 300);
    const auto rightmost = [this] {
        int right = 0;
        for (QAbstractItemView* shown : browser.viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
            if (!shown->isHidden())
                right = std::max(right, shown->geometry().right() + 1);
        return right;
    };
    (void)QTest::qWaitFor([&] { return rightmost() == browser.viewport()->width(); }, 2000);
    EXPECT_EQ(rightmost(), browser.viewport()->width()) << "the preview is cut by the window's edge";
    QListView* own = column(A());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->geometry().left(), 0) << "the file's column stands at the left edge";
}

TEST_F(ZipDocumentBrowserTest, AWidthTheUserDraggedIsKept)
{
    browser.resize(1200, 300);
    browser.show();
    QListView* first = column();
    ASSERT_NE(first, nullptr);
    dragGrip(*first, 60);
    ASSERT_EQ(first->width(), 250);

    browser.reloadBrowser();
    EXPECT_EQ(browser.columnWidths(), QList<int>{250});
    choose(model.index(0, 0, A()));
    EXPECT_EQ(browser.columnWidths(), (QList<int>{250, 190, 500}));
    QListView* second = column(A());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->x(), 250) << "the next column starts where the wider one ends";

    dragGrip(*second, -40);
    choose(model.index(3, 0));
    choose(model.index(0, 0, A()));
    EXPECT_EQ(browser.columnWidths(), (QList<int>{250, 150, 500}));
    EXPECT_EQ(browser.userColumnWidths(), (std::map<int, int>{{0, 250}, {1, 150}}));
}

// What the program selects is no user's selection: the document reads
// the selection itself after it has reloaded.
TEST_F(ZipDocumentBrowserTest, CellSelectedComesFromClicksAndKeysOnly)
{
    browser.resize(800, 300);
    browser.show();
    QSignalSpy selected(&browser, &ZipDocumentBrowser::cellSelected);
    browser.reloadBrowser();
    browser.selectRowInColumnZero(1);
    EXPECT_EQ(selected.count(), 0);

    QListView* first = column();
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first->viewport(), Qt::LeftButton, Qt::NoModifier, first->visualRect(A()).center());
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(namesOf(browser.selectedItems(0)), Names{"A"});

    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(namesOf(browser.selectedItems(0)), Names{"C"});
}

// The rows of the columns a click closes are no longer selected when the
// click is reported.
TEST_F(ZipDocumentBrowserTest, AClickInAnEarlierColumnLeavesNothingSelectedBelowIt)
{
    browser.setStyle(&still);
    browser.resize(1200, 300);
    browser.show();
    std::vector<std::pair<int, Names>> seen;
    QObject::connect(&browser, &ZipDocumentBrowser::cellSelected, [&] {
        seen.emplace_back(browser.selectedColumn(), namesOf(browser.selectedItems(browser.selectedColumn())));
    });
    const QModelIndex b1 = model.index(0, 0, B());
    struct Case {
        const char* name;
        QModelIndex clicked;
        std::pair<int, Names> selection;
    };
    const Case cases[] = {
        {"a folder of column 0", model.index(1, 0), {0, {"C"}}},
        {"a file of column 1", model.index(0, 0, A()), {1, {"a1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(A());
        click(B());
        click(b1);
        click(model.index(1, 0, B()), Qt::ControlModifier);
        ASSERT_EQ(namesOf(browser.selectedItems(2)), (Names{"b1", "b2"}));
        seen.clear();
        click(c.clicked);
        EXPECT_EQ(seen, std::vector{c.selection});
        EXPECT_EQ(browser.selectedColumn(), c.selection.first);
    }
}

TEST_F(ZipDocumentBrowserTest, DoubleClickIsForwarded)
{
    browser.resize(800, 300);
    browser.show();
    QSignalSpy doubleClicked(&browser, &QAbstractItemView::doubleClicked);
    QListView* first = column();
    ASSERT_NE(first, nullptr);
    const QModelIndex top = model.index(3, 0);
    // As the system sends a double click: a click, then the second press.
    const QPoint at = first->visualRect(top).center();
    QTest::mouseClick(first->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(first->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(first->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(doubleClicked.count(), 1);
    EXPECT_EQ(doubleClicked.front().front().value<QModelIndex>(), top);
}

// A key that is a request is handled once, where it was pressed: Delete
// goes no further, "=" goes on to the column (whose search then finds the
// row named with it). Keys that are no request reach the window as before.
TEST_F(ZipDocumentBrowserTest, KeysRequestDeleteAndAdd)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int deletes;
        int adds;
        bool reachesWindow;
    };
    const Case cases[] = {
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", 1, 0, false},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", 1, 0, false},
        {"keypad Delete", Qt::Key_Delete, Qt::KeypadModifier, "\x7f", 1, 0, false},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, "", 0, 0, true},
        {"=", Qt::Key_Equal, Qt::NoModifier, "=", 0, 1, false},
        {"Shift+= as +", Qt::Key_Plus, Qt::ShiftModifier, "+", 0, 1, false},
        {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, "+", 0, 0, false},
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, "", 0, 0, true},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", 0, 0, true},
    };
    // Counts the keys that nothing below it took.
    struct Window : QWidget {
        void keyPressEvent(QKeyEvent*) override { ++reached; }
        int reached = 0;
    } window;
    const uitest::Lend lent(browser, window);
    QSignalSpy deletes(&browser, &ZipDocumentBrowser::deleteRequested);
    QSignalSpy adds(&browser, &ZipDocumentBrowser::addRequested);

    for (const Case& c : cases) {
        for (const bool atColumn : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (atColumn ? " in a column" : " in the browser itself"));
            browser.reloadBrowser();
            deletes.clear();
            adds.clear();
            window.reached = 0;
            QWidget* target = atColumn ? static_cast<QWidget*>(column()) : &browser;
            ASSERT_NE(target, nullptr);
            QKeyEvent key(QEvent::KeyPress, c.key, c.modifiers, c.text);
            QCoreApplication::sendEvent(target, &key);
            EXPECT_EQ(deletes.count(), c.deletes);
            EXPECT_EQ(adds.count(), c.adds);
            EXPECT_EQ(window.reached, c.reachesWindow ? 1 : 0);
        }
    }

    browser.reloadBrowser();
    QTest::keyClick(column(), Qt::Key_Equal, Qt::NoModifier);
    EXPECT_EQ(browser.currentIndex().data().toString(), "=notes.txt") << "the column did not search for the key";
}

} // namespace
