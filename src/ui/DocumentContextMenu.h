#pragma once
// The browser's context menu: made again each time it is about to show,
// from what the document can do with the selection at that moment.

#include <functional>

#include <QMenu>

class ZipDocument;

class DocumentContextMenu : public QMenu {
    Q_OBJECT
public:
    // `selectedColumn` answers the browser's deepest column with a
    // selection, -1 for none.
    DocumentContextMenu(ZipDocument& document, std::function<int()> selectedColumn, QWidget* parent = nullptr);

    // What aboutToShow runs.
    void rebuild();

private:
    ZipDocument& document_;
    std::function<int()> selectedColumn_;
};
