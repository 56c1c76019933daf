#pragma once
// The window's column browser over the document's tree: a column per
// folder on the current path and, for a file, the preview column (the
// window puts its preview in QColumnView::setPreviewWidget). It answers the
// selection the way the document asks for it, keeps its columns at their
// widths, and turns its keys (Backspace or Delete, "=") into requests that
// the window passes to the document.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QColumnView>

#include "ui/ArchiveBrowserModel.h"

class QKeyEvent;

class ZipDocumentBrowser : public QColumnView {
    Q_OBJECT
public:
    static constexpr int ColumnWidth = 190;
    static constexpr int PreviewColumnWidth = 500;
    // The least a preview narrowed to a small window keeps: its labels.
    static constexpr int PreviewMinimumWidth = 120;

    explicit ZipDocumentBrowser(ArchiveBrowserModel::RootSource root, QWidget* parent = nullptr);
    ~ZipDocumentBrowser() override;

    ArchiveBrowserModel& browserModel() { return *model_; }
    const ArchiveBrowserModel& browserModel() const { return *model_; }

    // Shows the tree again from the root the document answers now.
    void reloadBrowser();
    // Selects the row and shows what it holds; nothing for a row past the end.
    void selectRowInColumnZero(int row);
    // The deepest column with a selection; -1 when nothing is selected.
    int selectedColumn() const;
    // The selected items of the deepest column in row order; for a column
    // before it, the one item on the path to them; none past it.
    std::vector<std::shared_ptr<IFileEntry>> selectedItems(int column) const;
    // The item at that row of a shown column; with a negative row, the
    // item whose children the column shows (the root for column 0). None
    // for a negative column, a column not shown, or a row past the end.
    std::shared_ptr<IFileEntry> fileSystemNodeAtRow(int row, int column) const;
    // True for a folder that holds the current row, at any depth: the
    // columns before the selected one show it highlighted.
    bool isOnSelectionPath(const QModelIndex& index) const;

    // The widths the user dragged columns to, by column position: the
    // column at that place keeps it, whatever it shows.
    const std::map<int, int>& userColumnWidths() const { return userWidths_; }

    // The keyboard's place: the first column has the focus, and its first
    // row is current when no row is (nothing is selected by that).
    void focusFirstColumn();
    // Scrolls so that the last column, the preview's when a file is
    // current, is seen whole, as long as the current row's column stays
    // in sight.
    void revealLastColumn();
    // The current file's preview column's width: the user's, else the
    // default narrowed so that it and the file's column fit side by side.
    int previewColumnWidth() const;

    // A right-click on the row of a column: it becomes the selection, as
    // with a left click, unless it is already part of it.
    void chooseForMenu(QAbstractItemView& column, const QModelIndex& index);

    // Both may open columns, which then get their widths.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void setRootIndex(const QModelIndex& index) override;

signals:
    // The user changed the selection with the mouse or the keyboard.
    void cellSelected();
    // Backspace or Delete.
    void deleteRequested();
    // "=", which then goes on to the column as any key.
    void addRequested();

protected:
    QAbstractItemView* createColumn(const QModelIndex& rootIndex) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Column;
    enum class KeyRequest { None, Delete, Add };

    static KeyRequest keyRequest(const QKeyEvent& event);
    // Every key of a column or of the browser itself: a request is made
    // here and nowhere else, and only then does the key go on.
    void routeKey(QKeyEvent* event, const std::function<void(QKeyEvent*)>& passOn);
    // The index whose children the column shows; nothing when no such
    // column is shown. Column 0 shows the root's.
    std::optional<QModelIndex> columnRoot(int column) const;
    // The deepest selected rows in row order, and their column.
    std::vector<QModelIndex> deepestSelection(int* column = nullptr) const;
    // Makes the selection of the current row's column and the browser's
    // the same again after the current row moved.
    void joinColumnSelection(const QModelIndex& current);
    // What the end of the view's slide does, for a view that does not slide.
    void settleOnCurrentColumn();
    // Moves the focus that is in the browser to the current row's column.
    void keepFocusWithCurrentRow(const QModelIndex& current);
    // The shown column listing the folder's children.
    QAbstractItemView* columnShowing(const QModelIndex& folder) const;
    // Deselects the rows outside the current row's column.
    void keepSelectionInOneColumn();
    void scrollToLastColumn();
    // Every column to its width: the user's, else the default of its kind.
    void applyColumnWidths();
    // True when the columns end in the current file's preview column.
    bool endsInPreview(int columns) const;
    // The width a column at that place is given unless the user set one.
    int defaultWidth(int column, int columns) const;
    // The preview at that place without a width of the user's.
    int fittedPreviewWidth(int column) const;

    ArchiveBrowserModel* model_;
    // Above 0 while the program itself selects: that is no user's choice.
    int quiet_ = 0;
    std::map<int, int> userWidths_;
    // The widths last given, by position: a column found at another width
    // was resized by the user.
    std::map<int, int> appliedWidths_;
};
