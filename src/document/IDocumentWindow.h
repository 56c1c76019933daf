#pragma once
// What the archive document asks of its window. The Qt window implements it;
// tests fake it. Every call comes on the main thread.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class IFileEntry;

class IDocumentWindow {
public:
    virtual ~IDocumentWindow() = default;

    // Shows column 0 again from the document's rootItemForBrowser().
    virtual void reloadBrowser() = 0;
    // Selects that row of column 0.
    virtual void selectRowInColumnZero(size_t row) = 0;
    virtual void setStatusText(const std::string& text) = 0;
    // Selects that item of ZipDocument::allEncodingList() in the encoding pop-up.
    virtual void setEncodingSelected(size_t index) = 0;
    // The pop-up's enabled state, then the toolbar checks its items again.
    virtual void revalidate(bool encodingEnabled) = 0;
    // The deepest column with a selection; -1 when nothing is selected.
    virtual int selectedColumn() const = 0;
    // The selected items of a column, in row order.
    virtual std::vector<std::shared_ptr<IFileEntry>> selectedItems(int column) const = 0;
    // Brings the window to the screen.
    virtual void show() = 0;
    virtual void close() = 0;
};
