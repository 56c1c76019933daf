#include "ui/ZipDocumentBrowser.h"

#include "ui/FileSystemBrowserCell.h"

#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace {

// 0 for the root's children, which column 0 shows; -1 for the root.
int depthOf(const QModelIndex& index)
{
    int depth = -1;
    for (QModelIndex up = index; up.isValid(); up = up.parent())
        ++depth;
    return depth;
}

QModelIndex ancestorAt(QModelIndex index, int depth)
{
    for (int at = depthOf(index); at > depth; --at)
        index = index.parent();
    return index;
}

// The view slides to a new column over a while, drops any scroll asked for
// while it slides, and hands the keys to the new column only when it has
// arrived: a key pressed meanwhile is lost or lands in the column left
// behind. The browser scrolls at once and settles on the new column right
// after (settleOnCurrentColumn), so that every key starts where the last
// one ended.
class NoSlideStyle : public QProxyStyle {
public:
    NoSlideStyle() : QProxyStyle(QApplication::style()->name()) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        return hint == SH_Widget_Animation_Duration ? 0 : QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// One for every browser; a widget uses its style until it has gone.
QStyle* noSlideStyle()
{
    static QStyle* const style = new NoSlideStyle;
    return style;
}

} // namespace

// A column of the browser: a list whose keys go through the browser.
class ZipDocumentBrowser::Column : public QListView {
public:
    explicit Column(ZipDocumentBrowser& browser) : QListView(browser.viewport()), browser_(browser)
    {
        // Every row is as high as the cell makes it: the list need not
        // measure 100,000 of them.
        setUniformItemSizes(true);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        browser_.routeKey(event, [this](QKeyEvent* key) { QListView::keyPressEvent(key); });
    }
    // The menu goes on to the browser, which shows it for the row clicked.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        browser_.chooseForMenu(*this, indexAt(event->pos()));
        event->ignore();
    }

private:
    ZipDocumentBrowser& browser_;
};

ZipDocumentBrowser::ZipDocumentBrowser(ArchiveBrowserModel::RootSource root, QWidget* parent)
    : QColumnView(parent),
      model_(new ArchiveBrowserModel(std::move(root), this))
{
    setObjectName(QStringLiteral("zipDocumentBrowser"));
    setStyle(noSlideStyle());
    // Columns copy these when they are made, the first one by setModel.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    auto* cell = new FileSystemBrowserCell(this);
    cell->setPathTest([this](const QModelIndex& index) { return isOnSelectionPath(index); });
    setItemDelegate(cell);
    setModel(model_);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Settled before anyone reads it; what that changes again is part
        // of this change.
        ++quiet_;
        keepSelectionInOneColumn();
        --quiet_;
        if (quiet_ == 0)
            emit cellSelected();
    });
}

ZipDocumentBrowser::~ZipDocumentBrowser() = default;

void ZipDocumentBrowser::reloadBrowser()
{
    ++quiet_;
    model_->reload();
    --quiet_;
}

void ZipDocumentBrowser::selectRowInColumnZero(int row)
{
    const QModelIndex index = model_->index(row, 0);
    if (!index.isValid())
        return;
    ++quiet_;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    --quiet_;
}

void ZipDocumentBrowser::focusFirstColumn()
{
    if (!currentIndex().isValid() && model_->rowCount() > 0) {
        ++quiet_;
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
        --quiet_;
    }
    if (QAbstractItemView* first = columnShowing(QModelIndex()))
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// The column view slides to the current row's column over a while and
// stops short of any column after it; the rest of the way is gone once it
// has arrived.
void ZipDocumentBrowser::revealLastColumn()
{
    const int slide = style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this);
    QTimer::singleShot(slide > 0 ? slide + 20 : 0, this, [this] { scrollToLastColumn(); });
}

void ZipDocumentBrowser::scrollToLastColumn()
{
    const QModelIndex current = currentIndex();
    QAbstractItemView* own = current.isValid() ? columnShowing(current.parent()) : nullptr;
    QWidget* last = nullptr;
    for (QAbstractItemView* column : viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
        if (!column->isHidden() && (!last || column->geometry().right() > last->geometry().right()))
            last = column;
    if (!own || !last)
        return;
    const int overflow = last->geometry().right() + 1 - viewport()->width();
    const int room = own->geometry().left();
    const int by = std::min(overflow, room);
    if (by > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + by);
}

std::vector<QModelIndex> ZipDocumentBrowser::deepestSelection(int* column) const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    int deepest = -1;
    for (const QModelIndex& index : selected)
        deepest = std::max(deepest, depthOf(index));
    std::vector<QModelIndex> rows;
    for (const QModelIndex& index : selected)
        if (depthOf(index) == deepest)
            rows.push_back(index);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    if (column)
        *column = deepest;
    return rows;
}

int ZipDocumentBrowser::selectedColumn() const
{
    int column = -1;
    deepestSelection(&column);
    return column;
}

std::vector<std::shared_ptr<IFileEntry>> ZipDocumentBrowser::selectedItems(int column) const
{
    int deepest = -1;
    const std::vector<QModelIndex> rows = deepestSelection(&deepest);
    if (column < 0 || column > deepest)
        return {};
    if (column < deepest)
        return {model_->entry(ancestorAt(rows.front(), column))};
    std::vector<std::shared_ptr<IFileEntry>> items;
    for (const QModelIndex& index : rows)
        items.push_back(model_->entry(index));
    return items;
}

// Column 0 lists the root's children; each column after it, those of the
// folder on the current row's path one column before.
std::optional<QModelIndex> ZipDocumentBrowser::columnRoot(int column) const
{
    if (column < 0)
        return std::nullopt;
    if (column == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    if (depthOf(current) < column - 1)
        return std::nullopt;
    const QModelIndex folder = ancestorAt(current, column - 1);
    if (!model_->hasChildren(folder))
        return std::nullopt;
    return folder;
}

bool ZipDocumentBrowser::isOnSelectionPath(const QModelIndex& index) const
{
    if (!index.isValid())
        return false;
    for (QModelIndex folder = currentIndex().parent(); folder.isValid(); folder = folder.parent())
        if (folder == index)
            return true;
    return false;
}

std::shared_ptr<IFileEntry> ZipDocumentBrowser::fileSystemNodeAtRow(int row, int column) const
{
    const std::optional<QModelIndex> parent = columnRoot(column);
    if (!parent)
        return nullptr;
    if (row < 0)
        return parent->isValid() ? model_->entry(*parent) : model_->rootEntry();
    return model_->entry(model_->index(row, 0, *parent));
}

// A right-click chooses as a left click does: the press has made the row
// the column's own (keeping a selection it is part of), and the browser,
// which the menu, the toolbar and the preview read, follows the column.
void ZipDocumentBrowser::chooseForMenu(QAbstractItemView& column, const QModelIndex& index)
{
    if (!index.isValid())
        return;
    QItemSelectionModel& own = *column.selectionModel();
    if (!own.isSelected(index))
        own.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (own.currentIndex() != index)
        own.setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (&own == selectionModel())
        return;
    QItemSelection rows;
    for (const QModelIndex& row : own.selectedRows())
        if (row.parent() == index.parent())
            rows.select(row, row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// --- columns -------------------------------------------------------------------------

QAbstractItemView* ZipDocumentBrowser::createColumn(const QModelIndex& rootIndex)
{
    auto* column = new Column(*this);
    initializeColumn(column);
    column->setRootIndex(rootIndex);
    return column;
}

void ZipDocumentBrowser::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // A file in a folder whose column is not shown yet: the view takes the
    // preview column it shows for another file for this one's, keeps it
    // where the folders' columns go, and adds those after it. Its folder
    // is made current first, and the file is one step from there.
    const QModelIndex folder = current.parent();
    if (current.isValid() && folder.isValid() && !model_->hasChildren(current) && !columnShowing(folder)) {
        QColumnView::currentChanged(folder, previous);
        QColumnView::currentChanged(current, folder);
    } else {
        QColumnView::currentChanged(current, previous);
    }
    if (current.isValid()) {
        joinColumnSelection(current);
        keepFocusWithCurrentRow(current);
    }
    keepSelectionInOneColumn();
    applyColumnWidths();
    // The path's highlight moved with the current row; the columns that
    // show it repaint no row of their own accord.
    for (QAbstractItemView* column : findChildren<QAbstractItemView*>())
        column->viewport()->update();
}

// Columns after the first get a selection of their own from their model
// (the column view sets the browser's on the first only), while the
// browser's is the one the document reads and the keys move. The two are
// made one again whenever the current row changes: a click in the column
// moved the column's current row too, so its rows are the user's choice;
// otherwise the browser moved and the column is told.
void ZipDocumentBrowser::joinColumnSelection(const QModelIndex& current)
{
    QAbstractItemView* column = columnShowing(current.parent());
    if (!column || column->selectionModel() == selectionModel())
        return;
    QItemSelectionModel& own = *column->selectionModel();
    QItemSelectionModel& from = own.currentIndex() == current ? own : *selectionModel();
    QItemSelectionModel& to = &from == &own ? *selectionModel() : own;
    QItemSelection rows;
    for (const QModelIndex& row : from.selectedRows())
        if (row.parent() == current.parent())
            rows.select(row, row);
    if (&to == &own)
        own.setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    to.select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The view hands the focus to the current row's column only while the
// browser itself holds it; a column holds it here, and the next key would
// go to the column the row has left.
void ZipDocumentBrowser::keepFocusWithCurrentRow(const QModelIndex& current)
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (focused != this && !isAncestorOf(focused)))
        return;
    QAbstractItemView* own = columnShowing(current.parent());
    if (own && own != focused && own->selectionModel() == selectionModel())
        own->setFocus(Qt::OtherFocusReason);
}

QAbstractItemView* ZipDocumentBrowser::columnShowing(const QModelIndex& folder) const
{
    for (QAbstractItemView* column : viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
        if (!column->isHidden() && column->rootIndex() == folder && column->model() == model_)
            return column;
    return nullptr;
}

// A click in a column before the active one adds its row to the selection
// without taking the rows of the columns it closes out of it: the view
// keeps them, unseen, and the deepest selected column would be one that
// is gone. The selection is the current row's column's alone; the columns
// before it show the path to it.
void ZipDocumentBrowser::keepSelectionInOneColumn()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    QItemSelection stray;
    for (const QModelIndex& row : selectionModel()->selectedRows())
        if (row.parent() != current.parent())
            stray.select(row, row);
    if (!stray.isEmpty())
        selectionModel()->select(stray, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void ZipDocumentBrowser::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QColumnView::scrollTo(index, hint);
    settleOnCurrentColumn();
    applyColumnWidths();
}

// The view settles on the current row's column when a slide ends or when
// no scrolling was needed; without a slide, a scroll ends with nothing to
// settle it: it is done here as the slide's end does it, which is harmless
// when done already. The column that holds the current row takes the
// focus and the browser's selection, which the keys move (the columns that
// held it keep a copy of their own), and the column of what the row holds
// is shown.
void ZipDocumentBrowser::settleOnCurrentColumn()
{
    const QModelIndex current = currentIndex();
    QAbstractItemView* own = current.isValid() ? columnShowing(current.parent()) : nullptr;
    if (!own)
        return;
    if (hasFocus())
        own->setFocus(Qt::OtherFocusReason);
    setFocusProxy(own);
    // A column closed meanwhile is hidden until it goes: the newest one
    // made for the row's children is the one shown.
    QAbstractItemView* next = nullptr;
    const auto columns = viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly);
    for (QAbstractItemView* column : columns) {
        if (column->model() == model_ && column->rootIndex() == current && model_->hasChildren(current))
            next = column;
        if (column == own || column->isHidden() || column->selectionModel() != selectionModel())
            continue;
        auto* copy = new QItemSelectionModel(model_, column);
        copy->setCurrentIndex(current, QItemSelectionModel::Current);
        copy->select(selectionModel()->selection(), QItemSelectionModel::Select);
        column->setSelectionModel(copy);
        column->setFocusPolicy(Qt::NoFocus);
    }
    if (next && next->isHidden())
        next->show();
    own->setFocusPolicy(Qt::StrongFocus);
    if (own->selectionModel() == selectionModel())
        return;
    QItemSelectionModel* replaced = own->selectionModel();
    own->setSelectionModel(selectionModel());
    if (replaced)
        replaced->deleteLater();
}

void ZipDocumentBrowser::setRootIndex(const QModelIndex& index)
{
    QColumnView::setRootIndex(index);
    applyColumnWidths();
}

void ZipDocumentBrowser::resizeEvent(QResizeEvent* event)
{
    QColumnView::resizeEvent(event);
    applyColumnWidths();
    // A narrower window leaves the preview where it was, cut by the new
    // edge, until the next row is chosen: it is brought into view now.
    revealLastColumn();
}

bool ZipDocumentBrowser::endsInPreview(int columns) const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && !model_->hasChildren(current) && columns == depthOf(current) + 2;
}

int ZipDocumentBrowser::defaultWidth(int column, int columns) const
{
    return endsInPreview(columns) && column == columns - 1 ? fittedPreviewWidth(column) : ColumnWidth;
}

// A window too narrow for the file's column and a whole preview gives the
// preview what is left: scrolled to, it is then seen whole, its picture
// scaled down and its text wrapped, with the file's column still beside it.
int ZipDocumentBrowser::fittedPreviewWidth(int column) const
{
    const auto own = userWidths_.find(column - 1);
    const int room = viewport()->width() - (own != userWidths_.end() ? own->second : ColumnWidth);
    return std::clamp(room, PreviewMinimumWidth, PreviewColumnWidth);
}

int ZipDocumentBrowser::previewColumnWidth() const
{
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? depthOf(current) + 1 : 0;
    const auto user = userWidths_.find(column);
    return user != userWidths_.end() ? user->second : fittedPreviewWidth(column);
}

void ZipDocumentBrowser::applyColumnWidths()
{
    const QList<int> widths = columnWidths();
    if (widths.isEmpty())
        return;
    QList<int> wanted;
    for (int column = 0; column < widths.size(); ++column) {
        const auto applied = appliedWidths_.find(column);
        if (applied != appliedWidths_.end() && applied->second != widths[column])
            userWidths_[column] = widths[column];
        const auto user = userWidths_.find(column);
        wanted.append(user != userWidths_.end() ? user->second : defaultWidth(column, widths.size()));
        appliedWidths_[column] = wanted.back();
    }
    if (wanted == widths)
        return;
    setColumnWidths(wanted);
    // The columns have their widths but not yet their places: the view
    // lays them out side by side again on a resize.
    QResizeEvent same(size(), size());
    QColumnView::resizeEvent(&same);
}

// --- keys ----------------------------------------------------------------------------

ZipDocumentBrowser::KeyRequest ZipDocumentBrowser::keyRequest(const QKeyEvent& event)
{
    struct Binding {
        int key;
        Qt::KeyboardModifiers modifiers;
        KeyRequest request;
    };
    static constexpr Binding bindings[] = {
        {Qt::Key_Backspace, Qt::NoModifier, KeyRequest::Delete},
        {Qt::Key_Delete, Qt::NoModifier, KeyRequest::Delete},
        {Qt::Key_Equal, Qt::NoModifier, KeyRequest::Add},
        // Where "=" and "+" share a key, "=" with Shift comes as "+".
        {Qt::Key_Plus, Qt::ShiftModifier, KeyRequest::Add},
    };
    // A key of the keypad is the same key.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    for (const Binding& binding : bindings)
        if (event.key() == binding.key && modifiers == binding.modifiers)
            return binding.request;
    return KeyRequest::None;
}

void ZipDocumentBrowser::routeKey(QKeyEvent* event, const std::function<void(QKeyEvent*)>& passOn)
{
    switch (keyRequest(*event)) {
    case KeyRequest::Delete:
        event->accept();
        emit deleteRequested();
        return;
    case KeyRequest::Add:
        emit addRequested();
        passOn(event);
        // Whatever the column did with it, the browser above must not
        // take it for a second request.
        event->accept();
        return;
    case KeyRequest::None:
        passOn(event);
        // Return made the column say `activated`; the browser above it
        // would say it a second time.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
        return;
    }
}

void ZipDocumentBrowser::keyPressEvent(QKeyEvent* event)
{
    routeKey(event, [this](QKeyEvent* key) { QColumnView::keyPressEvent(key); });
}
