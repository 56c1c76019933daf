#pragma once
// Every archive reaches a window through the document controller: it reuses
// the first empty document or makes a new one, under a lock so that two
// opens never claim the same empty document. Searches walk a snapshot of the
// list of documents, never the live list.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IDocumentWindowFactory;
class ZipDocument;

class AppDocumentController {
public:
    explicit AppDocumentController(IDocumentWindowFactory& windows);
    AppDocumentController(const AppDocumentController&) = delete;
    AppDocumentController& operator=(const AppDocumentController&) = delete;

    // The platform's open request: not for extraction.
    std::shared_ptr<ZipDocument> openDocumentWithContentsOfURL(const std::string& path, bool display);
    // The first empty document loads the file; else a new document is made
    // for it, which loads once its window is up.
    std::shared_ptr<ZipDocument> openDocumentWithContentsOfURLCommon(const std::string& path, bool display,
                                                                     bool isAutoExtract);
    // The first empty document, else a new one, shown.
    std::shared_ptr<ZipDocument> getEmptyDocument();
    std::shared_ptr<ZipDocument> openUntitledDocumentAndDisplay(bool display);
    // Makes the document's window and shows it / shows it again; from a
    // worker they wait for the main thread.
    void displayDocument(const std::shared_ptr<ZipDocument>& document);
    void displayOnlyDocument(const std::shared_ptr<ZipDocument>& document);

    void addDocument(const std::shared_ptr<ZipDocument>& document);
    // When its window has closed.
    void removeDocument(const ZipDocument* document);
    std::vector<std::shared_ptr<ZipDocument>> documents() const;

    // Quitting: every document's job is cancelled; none waits.
    void cancelAllJobs();
    bool hasRunningJobs() const;

private:
    std::shared_ptr<ZipDocument> makeDocument();

    IDocumentWindowFactory& windows_;
    mutable std::recursive_mutex lock_;
    std::vector<std::shared_ptr<ZipDocument>> documents_;
};
