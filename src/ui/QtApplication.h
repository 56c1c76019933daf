#pragma once
// The running Qt application as the delegate sees it: the clipboard. It
// remembers whether the text it set is still the clipboard's, since the
// program keeps running while it owns the clipboard. Every request to quit
// passes its guard first.

#include <functional>

#include <QObject>
#include <QTimer>

#include "appshell/IApplication.h"

class QtApplication : public QObject, public IApplication {
    Q_OBJECT
public:
    QtApplication();
    void setClipboardText(const std::string& text) override;
    bool ownsClipboard() const { return ownsClipboard_; }

    // Whatever asks to quit (the menu's Quit, the end of the session) asks
    // `mayQuit` first, which may ask the user: false keeps the program
    // running. Once it agreed, the program quits as soon as `busy` (jobs
    // still ending) answers false.
    void setQuitGuard(std::function<bool()> mayQuit, std::function<bool()> busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Another program took the clipboard over.
    void clipboardLost();

private:
    bool ownsClipboard_ = false;
    bool setting_ = false;
    std::function<bool()> mayQuit_;
    std::function<bool()> busy_;
    // The user agreed to quit; the jobs are ending.
    bool quitting_ = false;
    QTimer whenIdle_;
};
