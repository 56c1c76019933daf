#include "ui/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QObject>

QtMainThreadDispatcher::QtMainThreadDispatcher(QObject* target)
    : target_(target ? target : QCoreApplication::instance())
{
    if (target_)
        watch_ = QObject::connect(target_, &QObject::destroyed, [this] { targetDestroyed(); });
}

QtMainThreadDispatcher::~QtMainThreadDispatcher()
{
    uninstall();
    QObject::disconnect(watch_);
}

void QtMainThreadDispatcher::install()
{
    platform::setMainThreadDispatcher(this);
    installed_ = true;
}

void QtMainThreadDispatcher::uninstall()
{
    if (!installed_)
        return;
    platform::setMainThreadDispatcher(nullptr);
    installed_ = false;
}

void QtMainThreadDispatcher::post(std::function<void()> call)
{
    // Held while posting, so the target cannot start going away between
    // the check and the post; whatever was posted before that, its
    // destructor removes unrun.
    std::lock_guard lock(mutex_);
    if (!target_)
        return;
    // Posted events for one receiver are delivered in posting order.
    QMetaObject::invokeMethod(target_, std::move(call), Qt::QueuedConnection);
}

void QtMainThreadDispatcher::targetDestroyed()
{
    {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }
    // A worker waiting for a call would wait for ever: none will run now.
    platform::quitMainThreadWaits();
}
