#pragma once
// The window drivers' wait: runs the event loop, as the program does, until
// `done` answers true; it is asked every millisecond, which costs the loop
// next to nothing.

#include <functional>

#include <QEventLoop>
#include <QObject>
#include <QTimer>

inline void runUntil(const std::function<bool()>& done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    loop.exec();
}
