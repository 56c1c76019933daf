#pragma once
// The window of one document: the toolbar, the column browser with its
// preview column and context menu, the status line under it, and the menu
// bar. It is the document's window port, owns the Qt side of its other
// ports (the progress sheet, the panels, the shell, the preview), and
// closes only when the document says so, after its job has ended.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "document/IDocumentWindow.h"

class DocumentContextMenu;
class DocumentToolbar;
class ElidedLabel;
class PanelProgressView;
class PreviewViewController;
class QtFolderPanel;
class QtShell;
class ZipDocument;
class ZipDocumentBrowser;

class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    // `openArchives` opens archives chosen in the Open panel, each in the
    // first empty window or a new one.
    DocumentWindow(std::shared_ptr<ZipDocument> document,
                   std::function<void(const std::vector<std::string>&)> openArchives);
    ~DocumentWindow() override;

    const std::shared_ptr<ZipDocument>& document() const { return document_; }
    ZipDocumentBrowser& browser() const { return *browser_; }
    DocumentToolbar& toolbar() const { return *toolbar_; }
    ElidedLabel& statusLabel() const { return *statusLabel_; }
    PreviewViewController& preview() const { return *preview_; }
    // The toolbar's and the menu's Open: the Open panel.
    void chooseArchiveToOpen();
    // A right-click on the toolbar's area that no item of it took: the
    // toolbar's own menu, never the list of the window's bars.
    QMenu* createPopupMenu() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The document's view of this window.
    class Port : public IDocumentWindow {
    public:
        explicit Port(DocumentWindow& window) : window_(window) {}
        void reloadBrowser() override;
        void selectRowInColumnZero(size_t row) override;
        void setStatusText(const std::string& text) override;
        void setEncodingSelected(size_t index) override;
        void revalidate(bool encodingEnabled) override;
        int selectedColumn() const override;
        std::vector<std::shared_ptr<IFileEntry>> selectedItems(int column) const override;
        void show() override;
        void close() override;

    private:
        DocumentWindow& window_;
    };

    void connectBrowser();
    void fitPreview();
    void showPreviewColumn();

    void updateTitle();

    std::shared_ptr<ZipDocument> document_;
    std::function<void(const std::vector<std::string>&)> openArchives_;
    Port port_;
    ZipDocumentBrowser* browser_;
    ElidedLabel* statusLabel_;
    DocumentToolbar* toolbar_;
    DocumentContextMenu* contextMenu_;
    std::unique_ptr<PreviewViewController> preview_;
    std::unique_ptr<PanelProgressView> sheet_;
    std::unique_ptr<QtFolderPanel> panel_;
    std::unique_ptr<QtShell> shell_;
};
