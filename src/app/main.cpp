// coffer [FILE...] | --copy-paths|--copy-names|--copy-urls|--open|--extract FILE...
//
// One instance per user: a later launch hands its request to the running
// one and ends. The instance opens each request's archives in windows,
// runs the file-manager actions, and quits by the user's preference when
// its last window has closed and the clipboard it set is no longer its own.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <QApplication>
#include <QIcon>
#include <QDir>

#include "appcore/AlertUtils.h"
#include "appshell/AppDelegate.h"
#include "appshell/AppDocumentController.h"
#include "appcore/CommandLine.h"
#include "ui/QtAlertPresenter.h"
#include "ui/QtApplication.h"
#include "ui/QtDocumentWindows.h"
#include "ui/QtMainThreadDispatcher.h"
#include "instance/SingleInstance.h"
#include "platform/MainThread.h"

namespace {

// Every job has ended before anything is removed from under it.
void waitForJobs(AppDocumentController& controller)
{
    controller.cancelAllJobs();
    while (controller.hasRunningJobs()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::error_code ec;
    const ParsedCommandLine parsed = parseCommandLine(arguments, std::filesystem::current_path(ec).string());
    if (parsed.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (!parsed.request) {
        std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), usageText().c_str());
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("Coffer");
    QApplication::setDesktopFileName("org.coffer.Coffer");
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.coffer.Coffer.svg")));
    // The preference decides, once the clipboard is no longer ours.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(SingleInstance::defaultSocketFolder());
    if (instance.start(*parsed.request) == SingleInstance::Role::Forwarded)
        return 0;

    QtMainThreadDispatcher dispatcher;
    dispatcher.install();
    QtAlertPresenter alerts;
    AlertUtils::setPresenter(&alerts);

    QtApplication clipboard;
    AppDelegate* delegate = nullptr;
    const auto maybeQuit = [&] {
        if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed() && !clipboard.ownsClipboard())
            QCoreApplication::quit();
    };
    QtDocumentWindows windows([&] { maybeQuit(); });
    alerts.setWindowFinder([&windows](AlertOwner owner) -> QWidget* { return windows.windowOf(owner); });
    AppDocumentController controller(windows);
    windows.setController(&controller);
    AppDelegate appDelegate(controller, windows, clipboard);
    delegate = &appDelegate;
    QObject::connect(&clipboard, &QtApplication::clipboardLost, [&] {
        if (windows.isEmpty())
            maybeQuit();
    });
    QObject::connect(&instance, &SingleInstance::requestReceived,
                     [&](const Request& request) { appDelegate.handle(request); });
    clipboard.setQuitGuard([&] { return appDelegate.applicationShouldTerminate(); },
                           [&] { return controller.hasRunningJobs(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&] {
        waitForJobs(controller);
        appDelegate.applicationWillTerminate();
        platform::quitMainThreadWaits();
    });

    appDelegate.handle(*parsed.request);
    const int status = QApplication::exec();
    AlertUtils::setPresenter(nullptr);
    return status;
}
