// The window with a large archive, offscreen: how long after the open
// request the first column shows, the longest time the main thread went
// without running its event loop while the archive was listed and while it
// was extracted, and the extraction's own time. Without DEST it only lists,
// for the figures of opening alone (peak memory among them).
//
//   winbench ARCHIVE [DEST]
//
// The event-loop probe is a 5 ms timer: a gap between two of its ticks is
// time the main thread spent elsewhere.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "appcore/AlertUtils.h"
#include "ui/DocumentWindow.h"
#include "appcore/Preferences.h"
#include "ui/QtAlertPresenter.h"
#include "ui/QtMainThreadDispatcher.h"
#include "ui/ZipDocumentBrowser.h"
#include "document/ZipDocument.h"
#include "RunUntil.h"

namespace {

// The longest gap between two ticks since the last reset.
class StallProbe {
public:
    StallProbe()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start(5);
    }
    void reset()
    {
        last_ = clock_.elapsed();
        longest_ = 0;
    }
    qint64 longest() const { return std::max(longest_, clock_.elapsed() - last_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};


} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: winbench ARCHIVE [DEST]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QtMainThreadDispatcher dispatcher;
    dispatcher.install();
    QtAlertPresenter alerts;
    AlertUtils::setPresenter(&alerts);
    Preferences::savegetIsCloseWindowExtractByAppValue(false);

    auto document = std::make_shared<ZipDocument>();
    auto* window = new DocumentWindow(document, {});
    window->show();
    StallProbe probe;

    QElapsedTimer clock;
    clock.start();
    document->loadFileStart(std::string(argv[1]));
    runUntil([&] { return window->browser().browserModel().rowCount() > 0; });
    const qint64 firstColumn = clock.elapsed();
    runUntil([&] { return !document->isExecuting(); });
    const qint64 listed = clock.elapsed();
    const qint64 listingStall = probe.longest();
    std::printf("first column %lld ms, listed %lld ms, longest stall while listing %lld ms\n",
                static_cast<long long>(firstColumn), static_cast<long long>(listed),
                static_cast<long long>(listingStall));
    if (argc == 3) {
        probe.reset();
        clock.restart();
        document->setDestination(std::string(argv[2]));
        document->unzip();
        runUntil([&] { return !document->isExecuting(); });
        const qint64 extracted = clock.elapsed();
        const qint64 extractionStall = probe.longest();
        std::printf("extracted %lld ms, longest stall while extracting %lld ms\n", static_cast<long long>(extracted),
                    static_cast<long long>(extractionStall));
    }
    document->close();
    AlertUtils::setPresenter(nullptr);
    return 0;
}
