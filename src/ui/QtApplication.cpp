/*
 * Tracks whether the text this object set is still the clipboard's, and guards quitting. A change
 * to the clipboard clears ownership and emits clipboardLost, but not while setClipboardText's own
 * setText runs. The quit guard filters each Quit event: it asks mayQuit once, then holds the quit
 * while busy, retrying every 50 ms through whenIdle_.
 */
#include "ui/QtApplication.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

QtApplication::QtApplication()
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        // setting_ masks the dataChanged that our own setText raises.
        if (setting_ || !ownsClipboard_)
            return;
        ownsClipboard_ = false;
        emit clipboardLost();
    });
}

void QtApplication::setQuitGuard(std::function<bool()> mayQuit, std::function<bool()> busy)
{
    mayQuit_ = std::move(mayQuit);
    busy_ = std::move(busy);
    whenIdle_.setInterval(50);
    connect(&whenIdle_, &QTimer::timeout, this, [this] {
        // The retried quit passes the event filter again, where quitting_ keeps it from asking the
        // user a second time.
        if (busy_ && busy_())
            return;
        whenIdle_.stop();
        QCoreApplication::quit();
    });
    QCoreApplication::instance()->installEventFilter(this);
}

// Quitting closes every window, which a window with a job refuses: the
// question comes first, and the quit waits for the stopped jobs to end.
bool QtApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return false;
    if (!quitting_) {
        // A refusal swallows the Quit event and leaves quitting_ false, so the next request asks
        // again.
        if (mayQuit_ && !mayQuit_())
            return true;
        quitting_ = true;
    }
    if (busy_ && busy_()) {
        // The event is swallowed; the timer quits again once busy() answers false.
        whenIdle_.start();
        return true;
    }
    return false;
}

void QtApplication::setClipboardText(const std::string& text)
{
    setting_ = true;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    setting_ = false;
    // Set after setText, so that the dataChanged raised inside setText cannot clear it.
    ownsClipboard_ = true;
}
