#pragma once
// The windows of the documents: made when the controller displays a
// document, and gone when the document has closed them. When the last one
// has gone the application hears of it.

#include <functional>
#include <map>

#include <QObject>

#include "appcore/AlertUtils.h"
#include "appshell/IDocumentWindowFactory.h"

class AppDocumentController;
class DocumentWindow;
class QWidget;

class QtDocumentWindows : public IDocumentWindowFactory {
public:
    // `lastWindowClosed` runs each time the last window has gone.
    QtDocumentWindows(std::function<void()> lastWindowClosed);
    void setController(AppDocumentController* controller) { controller_ = controller; }

    void makeWindowControllers(const std::shared_ptr<ZipDocument>& document) override;
    void showWindows(ZipDocument& document) override;
    void hideWindows(ZipDocument& document) override;
    ZipDocument* currentDocument() const override;

    bool isEmpty() const { return windows_.empty(); }
    // The window of the document an alert is about; nullptr when it has none.
    QWidget* windowOf(AlertOwner owner) const;

private:
    std::map<ZipDocument*, DocumentWindow*> windows_;
    // Ends the windows' calls back into this object when it goes first.
    QObject guard_;
    AppDocumentController* controller_ = nullptr;
    std::function<void()> lastWindowClosed_;
};
