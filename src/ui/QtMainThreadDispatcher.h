#pragma once
// Feeds calls posted from any thread to the Qt event loop of the main
// thread, so the document's continuations run between the window's events.

#include <functional>
#include <mutex>

#include <QMetaObject>

#include "platform/MainThread.h"

class QObject;

class QtMainThreadDispatcher : public platform::MainThreadDispatcher {
public:
    // Calls are delivered to `target`, which must live on the main thread;
    // by default the application object, which must exist by then. Once the
    // target is gone, pending and later calls are dropped and the main
    // thread's waits end, since nothing will ever run them.
    explicit QtMainThreadDispatcher(QObject* target = nullptr);
    // Uninstalls itself; calls already queued still run on the target.
    ~QtMainThreadDispatcher() override;

    QtMainThreadDispatcher(const QtMainThreadDispatcher&) = delete;
    QtMainThreadDispatcher& operator=(const QtMainThreadDispatcher&) = delete;

    // Makes this the platform's dispatcher, or gives that place back.
    void install();
    void uninstall();

    void post(std::function<void()> call) override;

private:
    void targetDestroyed();

    std::mutex mutex_; // the target pointer is read by posting workers
    QObject* target_;
    QMetaObject::Connection watch_;
    bool installed_ = false;
};
