/*
 * Maps each document's raw pointer to its window. When a window is destroyed it removes its entry,
 * tells the controller to drop the document, and calls lastWindowClosed once the map is empty. The
 * connection's context is guard_, so the callbacks stop when this object is destroyed first.
 * currentDocument() and windowOf() scan the map for the window or owner they are given.
 */
#include "ui/QtDocumentWindows.h"

#include "appshell/AppDocumentController.h"
#include "ui/DocumentWindow.h"
#include "document/ZipDocument.h"

#include <QApplication>

QtDocumentWindows::QtDocumentWindows(std::function<void()> lastWindowClosed)
    : lastWindowClosed_(std::move(lastWindowClosed))
{
}

void QtDocumentWindows::makeWindowControllers(const std::shared_ptr<ZipDocument>& document)
{
    // The window hands over paths, and each one goes to the controller; with no controller set,
    // they are dropped.
    auto* window = new DocumentWindow(document, [this](const std::vector<std::string>& paths) {
        for (const std::string& path : paths)
            if (controller_)
                controller_->openDocumentWithContentsOfURL(path, true);
    });
    // The map is keyed by the raw pointer and holds no share of the document.
    ZipDocument* key = document.get();
    windows_[key] = window;
    // The lambda captures the key rather than the document, which may already be gone when the
    // window is destroyed.
    QObject::connect(window, &QObject::destroyed, &guard_, [this, key] {
        windows_.erase(key);
        if (controller_)
            controller_->removeDocument(key);
        if (windows_.empty() && lastWindowClosed_)
            lastWindowClosed_();
    });
    window->show();
    document->windowControllerDidLoadNib();
}

void QtDocumentWindows::showWindows(ZipDocument& document)
{
    const auto found = windows_.find(&document);
    // A document without a window is left alone.
    if (found == windows_.end())
        return;
    found->second->show();
    found->second->raise();
    found->second->activateWindow();
}

void QtDocumentWindows::hideWindows(ZipDocument& document)
{
    const auto found = windows_.find(&document);
    if (found != windows_.end())
        found->second->hide();
}

ZipDocument* QtDocumentWindows::currentDocument() const
{
    // When the active window is none of the documents' windows, or there is none, the result is
    // nullptr.
    const QWidget* active = QApplication::activeWindow();
    for (const auto& [document, window] : windows_)
        if (window == active)
            return document;
    return nullptr;
}

QWidget* QtDocumentWindows::windowOf(AlertOwner owner) const
{
    for (const auto& [document, window] : windows_)
        if (document == owner)
            return window;
    return nullptr;
}
