#pragma once
// What the document controller asks of the toolkit: windows for documents.
// The Qt application implements it; tests fake it. Main thread only.

#include <memory>

class ZipDocument;

class IDocumentWindowFactory {
public:
    virtual ~IDocumentWindowFactory() = default;
    // Makes the document's window, wires its ports and shows it; once the
    // window is up it calls the document's windowControllerDidLoadNib().
    virtual void makeWindowControllers(const std::shared_ptr<ZipDocument>& document) = 0;
    virtual void showWindows(ZipDocument& document) = 0;
    // Takes the document's window off the screen without closing it.
    virtual void hideWindows(ZipDocument& document) = 0;
    // The document of the active window; none when no window is active.
    virtual ZipDocument* currentDocument() const = 0;
};
