#pragma once
// The running Qt application as the delegate sees it: the clipboard. It
// remembers whether the text it set is still the clipboard's, since the
// program keeps running while it owns the clipboard.

#include <QObject>

#include "appshell/IApplication.h"

class QtApplication : public QObject, public IApplication {
    Q_OBJECT
public:
    QtApplication();
    void setClipboardText(const std::string& text) override;
    bool ownsClipboard() const { return ownsClipboard_; }

signals:
    // Another program took the clipboard over.
    void clipboardLost();

private:
    bool ownsClipboard_ = false;
    bool setting_ = false;
};
