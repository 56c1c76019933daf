// The preview of the last entry of an archive's top level, offscreen, when
// the user steps to it with the arrow keys through every entry before it
// ("steps") or selects it alone ("alone"): the time from the last key to
// the document being idle again, its preview done.
//
//   previewsteps ARCHIVE steps|alone [KEY_INTERVAL_MS]
//
// The steps come at the keyboard's repeat pace (30 ms apart by default).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include "appcore/AlertUtils.h"
#include "ui/DocumentWindow.h"
#include "ui/QtAlertPresenter.h"
#include "ui/QtMainThreadDispatcher.h"
#include "ui/ZipDocumentBrowser.h"
#include "document/ZipDocument.h"
#include "RunUntil.h"

namespace {


void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[2], "steps") != 0 && std::strcmp(argv[2], "alone") != 0)) {
        std::fprintf(stderr, "usage: previewsteps ARCHIVE steps|alone [KEY_INTERVAL_MS]\n");
        return 2;
    }
    const bool steps = std::strcmp(argv[2], "steps") == 0;
    const int interval = argc > 3 ? std::atoi(argv[3]) : 30;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QtMainThreadDispatcher dispatcher;
    dispatcher.install();
    QtAlertPresenter alerts;
    AlertUtils::setPresenter(&alerts);

    auto document = std::make_shared<ZipDocument>();
    auto* window = new DocumentWindow(document, {});
    window->show();
    document->loadFileStart(std::string(argv[1]));
    runUntil([&] { return !document->isExecuting() && window->browser().browserModel().rowCount() > 0; });

    ZipDocumentBrowser& browser = window->browser();
    const int last = browser.browserModel().rowCount() - 1;
    window->activateWindow();
    runUntil([&] { return window->isActiveWindow(); });
    QWidget* column = window->focusWidget();
    if (!column || last < 1) {
        std::fprintf(stderr, "previewsteps: nothing to step through\n");
        return 1;
    }
    QElapsedTimer clock;
    if (steps) {
        // The first row as a click selects it, then Down to each next one.
        browser.selectRowInColumnZero(0);
        document->browserCellSelected();
        for (int row = 1; row <= last; ++row) {
            pause(interval);
            if (row == last)
                clock.start();
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(column, &down);
        }
    } else {
        clock.start();
        browser.selectRowInColumnZero(last);
        document->browserCellSelected();
    }
    if (browser.currentIndex().row() != last) {
        std::fprintf(stderr, "previewsteps: the keys did not reach the last row (%d of %d, keys to %s)\n",
                     browser.currentIndex().row(), last, column->metaObject()->className());
        return 1;
    }
    runUntil([&] { return !document->isExecuting(); });
    const qint64 waited = clock.elapsed();
    std::printf("%s: last preview done %lld ms after its selection\n", steps ? "steps" : "alone",
                static_cast<long long>(waited));
    document->close();
    runUntil([&] { return document->isClosed(); });
    AlertUtils::setPresenter(nullptr);
    return 0;
}
