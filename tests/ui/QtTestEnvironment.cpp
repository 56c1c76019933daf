#include "ui/QtTestEnvironment.h"

#include <QApplication>
#include <QtGlobal>

namespace uitest {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    // Made after main() has isolated the home folder, which Qt reads; never
    // deleted, as destroying it among static destructors after Qt's own
    // globals are gone is what crashes, not keeping it.
    static QApplication* const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

void runPostedCalls()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace uitest
