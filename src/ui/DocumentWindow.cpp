#include "ui/DocumentWindow.h"

#include "ui/DocumentContextMenu.h"
#include "ui/DocumentMenuBar.h"
#include "ui/DocumentToolbar.h"
#include "ui/PanelProgressView.h"
#include "ui/QtFolderPanel.h"
#include "ui/QtShell.h"
#include "ui/ZipDocumentBrowser.h"
#include "base/files/FileUtil.h"
#include "document/ZipDocument.h"
#include "preview/ElidedLabel.h"
#include "preview/PreviewViewController.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::vector<std::string> droppedPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data)
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    return paths;
}

} // namespace

DocumentWindow::DocumentWindow(std::shared_ptr<ZipDocument> document,
                               std::function<void(const std::vector<std::string>&)> openArchives)
    : document_(std::move(document)),
      openArchives_(std::move(openArchives)),
      port_(*this),
      browser_(new ZipDocumentBrowser(ArchiveBrowserModel::rootOf(document_))),
      statusLabel_(new ElidedLabel(QString())),
      toolbar_(new DocumentToolbar(*document_, [this] { chooseArchiveToOpen(); }, this)),
      contextMenu_(new DocumentContextMenu(*document_, [this] { return browser_->selectedColumn(); }, this)),
      preview_(std::make_unique<PreviewViewController>()),
      sheet_(std::make_unique<PanelProgressView>(this, [doc = document_.get()] { doc->cancelThread(); })),
      panel_(std::make_unique<QtFolderPanel>(this)),
      shell_(std::make_unique<QtShell>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    resize(900, 560);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(browser_, 1);
    statusLabel_->setObjectName("statusLabel");
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel_->setContentsMargins(8, 0, 8, 0);
    // A long path is shortened in its middle at the window's edge, as the
    // columns' names are; it never widens the window.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(statusLabel_);
    setCentralWidget(central);
    addToolBar(toolbar_);
    auto* menus = new DocumentMenuBar(this, [this] { chooseArchiveToOpen(); });
    setMenuBar(menus);
    // Close and Quit ask their question from the progress sheet too: the
    // sheet is a window of its own, which the window's keys do not reach.
    sheet_->addAction(menus->closeAction());
    sheet_->addAction(menus->quitAction());
    // The column view owns the preview's container from here on.
    browser_->setPreviewWidget(preview_->widget());
    connectBrowser();

    document_->setWindow(&port_);
    document_->setProgressSheet(sheet_.get());
    document_->setFolderPanel(panel_.get());
    document_->setShell(shell_.get());
    document_->setPreview(preview_.get());
    updateTitle();
    toolbar_->revalidate(document_->isCanUnZip());
    browser_->focusFirstColumn();
}

DocumentWindow::~DocumentWindow()
{
    // The document may outlive its window for a moment: it must not reach
    // widgets that are gone.
    document_->setWindow(nullptr);
    document_->setProgressSheet(nullptr);
    document_->setFolderPanel(nullptr);
    document_->setShell(nullptr);
    document_->setPreview(nullptr);
}

void DocumentWindow::connectBrowser()
{
    browser_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(browser_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { contextMenu_->popup(browser_->mapToGlobal(at)); });
    connect(browser_, &ZipDocumentBrowser::cellSelected, this, [this] {
        document_->browserCellSelected();
        toolbar_->revalidate(document_->isCanUnZip());
    });
    // A double click or Return, as the desktop's style has it.
    connect(browser_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // Return on the row the keyboard stands on opens it even before
        // anything was selected.
        if (index.isValid() && !browser_->selectionModel()->isSelected(index))
            browser_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        document_->browserDoubleClick();
    });
    connect(browser_, &ZipDocumentBrowser::deleteRequested, this, [this] {
        if (document_->isCanDeleteFiles())
            document_->deleteItems();
    });
    connect(browser_, &ZipDocumentBrowser::addRequested, this, [this] {
        if (document_->isCanAddFileToZip())
            document_->addToZip();
    });
    connect(browser_, &QColumnView::updatePreviewWidget, this, [this](const QModelIndex& index) {
        preview_->setRepresentedObject(browser_->browserModel().entry(index));
        fitPreview();
        showPreviewColumn();
        browser_->revealLastColumn();
    });
}

void DocumentWindow::chooseArchiveToOpen()
{
    panel_->pickArchives([open = openArchives_](std::vector<std::string> paths) {
        if (open && !paths.empty())
            open(paths);
    });
}

QMenu* DocumentWindow::createPopupMenu()
{
    return toolbar_->makeContextMenu();
}

void DocumentWindow::updateTitle()
{
    const auto& path = document_->fileURL();
    setWindowTitle(path ? QFile::decodeName(QByteArray::fromStdString(FileUtil::getFileName(*path)))
                        : QStringLiteral("Coffer"));
}

// A window goes when its document has ended its job: the first close asks
// the document, which closes the window again once it may. A job whose
// result would be lost is stopped only when the user agrees; a document
// without a job closes at once, from inside this event, where a second
// close of the window is refused: the answer it gave is this event's.
void DocumentWindow::closeEvent(QCloseEvent* event)
{
    if (!document_->isClosed()) {
        if (!document_->mayStop(ZipDocument::StopReason::Close)) {
            event->ignore();
            return;
        }
        document_->close();
    }
    event->setAccepted(document_->isClosed());
}

void DocumentWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (document_->draggingEntered(droppedPaths(event->mimeData())) == ZipDocument::DragOperation::Copy)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentWindow::dropEvent(QDropEvent* event)
{
    document_->performDragOperation(droppedPaths(event->mimeData()));
    event->acceptProposedAction();
}

void DocumentWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    fitPreview();
}

// The column view lays out the preview column for a selected file but, with
// this browser's own columns, leaves it hidden: it is shown here.
void DocumentWindow::showPreviewColumn()
{
    QWidget* preview = preview_->widget();
    QWidget* column = preview && preview->parentWidget() ? preview->parentWidget()->parentWidget() : nullptr;
    if (column && column->parentWidget() && column->isHidden())
        column->show();
    // The preview scrolls its own text; the column's bars would stand
    // beside the text's.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(column)) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

// The column view shows its preview widget at the widget's own size: it is
// given the preview column's width, which a narrow window narrows, and the
// browser's height less 30.
void DocumentWindow::fitPreview()
{
    QWidget* preview = preview_->widget();
    if (!preview)
        return;
    // Its height only is held: a preview wider than the column view wants
    // is not shown at all, so its width follows the column's.
    const int height = std::max(0, browser_->height() - 30);
    if (preview->layout())
        preview->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    preview->setMinimumSize(1, height);
    preview->resize(browser_->previewColumnWidth(), height);
    preview_->windowSizeChange();
}

void DocumentWindow::Port::reloadBrowser()
{
    window_.browser_->reloadBrowser();
    // The listing replaced every row, the focused one too.
    window_.browser_->focusFirstColumn();
    window_.updateTitle();
    window_.toolbar_->revalidate(window_.document_->isCanUnZip());
}

void DocumentWindow::Port::selectRowInColumnZero(size_t row)
{
    window_.browser_->selectRowInColumnZero(static_cast<int>(row));
}

void DocumentWindow::Port::setStatusText(const std::string& text)
{
    window_.statusLabel_->setText(QString::fromStdString(text));
}

void DocumentWindow::Port::setEncodingSelected(size_t index)
{
    window_.toolbar_->setEncodingSelected(index);
}

void DocumentWindow::Port::revalidate(bool encodingEnabled)
{
    window_.toolbar_->revalidate(encodingEnabled);
}

int DocumentWindow::Port::selectedColumn() const
{
    return window_.browser_->selectedColumn();
}

std::vector<std::shared_ptr<IFileEntry>> DocumentWindow::Port::selectedItems(int column) const
{
    return window_.browser_->selectedItems(column);
}

void DocumentWindow::Port::show()
{
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void DocumentWindow::Port::close()
{
    window_.close();
}
