/*
 * Keeps the list of open documents and decides which one an open request lands in. An open reuses
 * the first empty document or makes a new one through makeDocument, which adds it to the list and
 * wires its open-in-another-window callback back into openDocumentWithContentsOfURLCommon. Window
 * work is handed to the factory on the main thread, and the caller waits. Each member locks the
 * same recursive mutex, so members that call one another on the same thread can lock it again.
 */
#include "appshell/AppDocumentController.h"

#include "appshell/IDocumentWindowFactory.h"
#include "document/ZipDocument.h"
#include "platform/MainThread.h"

#include <algorithm>

AppDocumentController::AppDocumentController(IDocumentWindowFactory& windows) : windows_(windows) {}

std::shared_ptr<ZipDocument> AppDocumentController::openDocumentWithContentsOfURL(const std::string& path,
                                                                                  bool display)
{
    return openDocumentWithContentsOfURLCommon(path, display, false);
}

std::shared_ptr<ZipDocument> AppDocumentController::openDocumentWithContentsOfURLCommon(const std::string& path,
                                                                                        bool display,
                                                                                        bool isAutoExtract)
{
    // The lock is held across both the search and the claim; it is recursive because documents()
    // and makeDocument() lock it again on this thread.
    std::lock_guard lock(lock_);
    for (const auto& document : documents()) {
        if (!document->isEmpty())
            continue;
        document->setIsAutoExtract(isAutoExtract);
        document->loadFileStart(path);
        // A reused document is shown again only when it is not already the active window's
        // document.
        if (display && windows_.currentDocument() != document.get())
            displayOnlyDocument(document);
        return document;
    }
    auto document = makeDocument();
    document->readFromURL(path);
    // isAutoExtract is set before the window is made, because a new document starts loading once
    // its window is up.
    document->setIsAutoExtract(isAutoExtract);
    if (display)
        displayDocument(document);
    return document;
}

std::shared_ptr<ZipDocument> AppDocumentController::getEmptyDocument()
{
    std::lock_guard lock(lock_);
    for (const auto& document : documents())
        if (document->isEmpty())
            return document;
    // No empty document exists, so a new one is made and always displayed.
    return openUntitledDocumentAndDisplay(true);
}

std::shared_ptr<ZipDocument> AppDocumentController::openUntitledDocumentAndDisplay(bool display)
{
    std::lock_guard lock(lock_);
    auto document = makeDocument();
    if (display)
        displayDocument(document);
    return document;
}

// The lambda holds its own copy of the shared pointer, so the document stays alive until the main
// thread has made its window.
void AppDocumentController::displayDocument(const std::shared_ptr<ZipDocument>& document)
{
    (void)platform::performOnMainThreadAndWait([this, document] { windows_.makeWindowControllers(document); });
}

void AppDocumentController::displayOnlyDocument(const std::shared_ptr<ZipDocument>& document)
{
    (void)platform::performOnMainThreadAndWait([this, document] { windows_.showWindows(*document); });
}

std::shared_ptr<ZipDocument> AppDocumentController::makeDocument()
{
    auto document = std::make_shared<ZipDocument>();
    addDocument(document);
    return document;
}

void AppDocumentController::addDocument(const std::shared_ptr<ZipDocument>& document)
{
    std::lock_guard lock(lock_);
    // The callback holds `this`, so the controller has to outlive every document it registers.
    documents_.push_back(document);
    // Archives dropped together after the first each get a window.
    document->setOpenInAnotherWindow([this](const std::string& path, bool isAutoExtract) {
        openDocumentWithContentsOfURLCommon(path, true, isAutoExtract);
    });
}

void AppDocumentController::removeDocument(const ZipDocument* document)
{
    std::lock_guard lock(lock_);
    // Documents are matched by address; a pointer that is not in the list leaves the list
    // unchanged.
    std::erase_if(documents_, [document](const auto& held) { return held.get() == document; });
}

std::vector<std::shared_ptr<ZipDocument>> AppDocumentController::documents() const
{
    std::lock_guard lock(lock_);
    // A copy is returned so callers can iterate without the lock; a document removed meanwhile
    // stays alive through the copy's pointers.
    return documents_;
}

void AppDocumentController::cancelAllJobs()
{
    // Each document is asked to cancel and none is awaited, so jobs may still be ending when this
    // returns.
    for (const auto& document : documents())
        document->cancelThread();
}

bool AppDocumentController::hasRunningJobs() const
{
    const auto all = documents();
    // True as soon as any document in the snapshot reports a running job.
    return std::any_of(all.begin(), all.end(), [](const auto& document) { return document->isExecuting(); });
}
