#pragma once
// Qt's sockets and timers need an application object; the shared test main
// knows nothing of Qt, so the first fixture that needs one makes it.

#include <QCoreApplication>

namespace testsupport {

inline void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "instance_tests";
    static char* argv[] = {name, nullptr};
    // Kept until the program ends: tests run one after another on it.
    new QCoreApplication(argc, argv);
}

} // namespace testsupport
