#pragma once
// What the single-instance tests share: an instance answers only while its
// thread runs the event loop, so a test that forwards from the same process
// does it from another thread and runs the loop meanwhile.

#include "instance/SingleInstance.h"
#include "CoreApplication.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <functional>
#include <future>
#include <string>

namespace testsupport {

// Runs the event loop until `done` answers true, checking every few
// milliseconds, or until timeoutMs passed; answers `done()`.
inline bool runEventsUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// A later launch's start() on another thread; get() its role once
// runEventsUntil saw it ready.
inline std::future<SingleInstance::Role> startInAnotherThread(const QString& folder, const Request& request)
{
    return std::async(std::launch::async, [folder, request] {
        SingleInstance later(folder);
        return later.start(request);
    });
}

inline bool isReady(const std::future<SingleInstance::Role>& role)
{
    return role.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

inline QString qstring(const std::string& path) { return QString::fromStdString(path); }

} // namespace testsupport
