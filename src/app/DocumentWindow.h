#pragma once
// The window of one document, for now a plain one: its title is the
// archive's name, its status bar the document's status line, and files
// dropped on it go to the document. It owns the Qt side of the document's
// ports (the progress sheet, the panels, the shell) and closes only when
// the document says so, after its job has ended.

#include <memory>

#include <QMainWindow>

#include "document/IDocumentWindow.h"

class PanelProgressView;
class QtFolderPanel;
class QtShell;
class ZipDocument;

class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DocumentWindow(std::shared_ptr<ZipDocument> document);
    ~DocumentWindow() override;

    const std::shared_ptr<ZipDocument>& document() const { return document_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The document's view of this window.
    class Port : public IDocumentWindow {
    public:
        explicit Port(DocumentWindow& window) : window_(window) {}
        void reloadBrowser() override;
        void selectRowInColumnZero(size_t) override {}
        void setStatusText(const std::string& text) override;
        void setEncodingSelected(size_t) override {}
        void revalidate(bool) override {}
        int selectedColumn() const override { return -1; }
        std::vector<std::shared_ptr<IFileEntry>> selectedItems(int) const override { return {}; }
        void show() override;
        void close() override;

    private:
        DocumentWindow& window_;
    };

    void updateTitle();

    std::shared_ptr<ZipDocument> document_;
    Port port_;
    std::unique_ptr<PanelProgressView> sheet_;
    std::unique_ptr<QtFolderPanel> panel_;
    std::unique_ptr<QtShell> shell_;
};
