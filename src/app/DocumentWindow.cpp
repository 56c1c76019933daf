/*
 * Hosts one ZipDocument in a main window. The constructor hands the document a Port onto this
 * window, plus the progress sheet, folder panel and shell the window owns, and the destructor
 * takes each of them back. Closing is a handshake: a close the document has not yet allowed is
 * refused and passed to the document instead. Dropped local files go to the document as byte
 * paths, and the document's answer decides whether the drag is accepted.
 */
#include "app/DocumentWindow.h"

#include "app/PanelProgressView.h"
#include "app/QtFolderPanel.h"
#include "app/QtShell.h"
#include "base/FileUtil.h"
#include "document/ZipDocument.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

namespace {

// Keeps only local file URLs and turns each into the file system's byte form with
// QFile::encodeName. Null mime data gives an empty list.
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

DocumentWindow::DocumentWindow(std::shared_ptr<ZipDocument> document)
    : document_(std::move(document)),
      port_(*this),
      sheet_(std::make_unique<PanelProgressView>(this, [doc = document_.get()] { doc->cancelThread(); })),
      panel_(std::make_unique<QtFolderPanel>(this)),
      shell_(std::make_unique<QtShell>())
{
    // Once a close is accepted, Qt deletes the window, which runs the destructor that detaches the
    // document.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    resize(760, 480);
    document_->setWindow(&port_);
    document_->setProgressSheet(sheet_.get());
    document_->setFolderPanel(panel_.get());
    document_->setShell(shell_.get());
    updateTitle();
}

DocumentWindow::~DocumentWindow()
{
    // The document may outlive its window for a moment: it must not reach
    // widgets that are gone.
    document_->setWindow(nullptr);
    document_->setProgressSheet(nullptr);
    document_->setFolderPanel(nullptr);
    document_->setShell(nullptr);
}

void DocumentWindow::updateTitle()
{
    const auto& path = document_->fileURL();
    setWindowTitle(path ? QFile::decodeName(QByteArray::fromStdString(FileUtil::getFileName(*path)))
                        : QStringLiteral("Coffer"));
}

// A window goes when its document has ended its job: the first close asks
// the document, which closes the window again once it may.
void DocumentWindow::closeEvent(QCloseEvent* event)
{
    if (document_->isClosed()) {
        event->accept();
        return;
    }
    event->ignore();
    document_->close();
}

void DocumentWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a Copy answer accepts the drag. Ignoring it means Qt delivers no drop to this window.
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

void DocumentWindow::Port::reloadBrowser()
{
    window_.updateTitle();
}

void DocumentWindow::Port::setStatusText(const std::string& text)
{
    window_.statusBar()->showMessage(QString::fromStdString(text));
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
