#include "ui/QtTestEnvironment.h"

#include <QApplication>
#include <QWidget>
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

Lend::Lend(QWidget& child, QWidget& parent) : child_(child)
{
    child_.setParent(&parent);
}

Lend::~Lend()
{
    child_.setParent(nullptr);
}

} // namespace uitest
