/*
 * Carries out the requests a launch brings and the application's quit steps. handle() looks the
 * request's action up in a fixed table and runs the matching member on its paths. Open and extract
 * keep only the paths ZipDocument::isArchive accepts, pass them to the controller or to an empty
 * document, and raise one alert for the rest. The copy actions send text built from the paths to
 * the clipboard through IApplication, then hide empty windows. Quitting first asks every document
 * whether it may stop, then cancels all jobs, and afterwards removes temporary files.
 */
#include "appshell/AppDelegate.h"

#include "Archive/core/ArchiveBase.h"
#include "appcore/AlertUtils.h"
#include "appshell/AppDocumentController.h"
#include "appshell/IApplication.h"
#include "appshell/IDocumentWindowFactory.h"
#include "appcore/Preferences.h"
#include "base/text/EncodingUtil.h"
#include "base/files/FileUtil.h"
#include "document/ZipDocument.h"
#include "platform/Bundle.h"

#include <utility>

AppDelegate::AppDelegate(AppDocumentController& controller, IDocumentWindowFactory& windows,
                         IApplication& application)
    : controller_(controller), windows_(windows), application_(application)
{
}

void AppDelegate::handle(const Request& request)
{
    using Action = void (AppDelegate::*)(const std::vector<std::string>&);
    // Each row pairs a request action with the member that serves it; a request whose action has
    // no row does nothing.
    static constexpr std::pair<RequestAction, Action> actions[] = {
        {RequestAction::Open, &AppDelegate::openFiles},
        {RequestAction::CopyPaths, &AppDelegate::copyFilePath},
        {RequestAction::CopyNames, &AppDelegate::copyFileName},
        {RequestAction::CopyURLs, &AppDelegate::copyFileURL},
        {RequestAction::OpenFiles, &AppDelegate::openFinderFiles},
        {RequestAction::ExtractFiles, &AppDelegate::extractFiles},
    };
    for (const auto& [action, run] : actions)
        if (action == request.action)
            (this->*run)(request.paths);
}

void AppDelegate::alertUnsupported()
{
    AlertUtils::alertMsg(platform::Bundle::mainBundle().localizedStringForKey("Unsupported file formats", ""));
}

void AppDelegate::openFiles(const std::vector<std::string>& paths)
{
    // No path at all: an empty window already present is reused, and only when none exists is one
    // made and shown.
    if (paths.empty()) {
        controller_.getEmptyDocument();
        return;
    }
    // What the platform checked against the document types: only archives
    // make documents.
    bool refused = false;
    // A refused path does not stop the ones after it, and a single alert covers all refused paths:
    // with a.zip, b.txt and c.zip, two documents open and one alert appears.
    for (const std::string& path : paths) {
        if (ZipDocument::isArchive(path))
            controller_.openDocumentWithContentsOfURL(path, true);
        else
            refused = true;
    }
    if (refused)
        alertUnsupported();
}

void AppDelegate::copyFilePath(const std::vector<std::string>& paths)
{
    application_.setClipboardText(copyPathsText(paths));
    hiddenWindow();
}

void AppDelegate::copyFileName(const std::vector<std::string>& paths)
{
    application_.setClipboardText(copyNamesText(paths));
    hiddenWindow();
}

void AppDelegate::copyFileURL(const std::vector<std::string>& paths)
{
    application_.setClipboardText(copyURLsText(paths));
    hiddenWindow();
}

void AppDelegate::openFinderFiles(const std::vector<std::string>& paths)
{
    if (!paths.empty())
        controller_.getEmptyDocument()->loadFiles(paths);
}

void AppDelegate::extractFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    // The empty document is fetched before the paths are filtered, so even when none is an archive
    // an empty window stands behind the alert.
    auto document = controller_.getEmptyDocument();
    std::vector<std::string> archives;
    for (const std::string& path : paths)
        if (ZipDocument::isArchive(path))
            archives.push_back(path);
    if (archives.empty()) {
        alertUnsupported();
        return;
    }
    document->loadFiles(archives, true);
}

// Only windows with nothing in them go: one showing an archive or a
// composition stays where the user left it.
void AppDelegate::hiddenWindow()
{
    // The loop walks the controller's snapshot, so a window closing meanwhile does not disturb it.
    for (const auto& document : controller_.documents())
        if (document->isEmpty())
            windows_.hideWindows(*document);
}

// The result is ignored: during quit there is no one left to tell about a failure.
void AppDelegate::removeTempFile()
{
    (void)FileUtil::deleteFile(ArchiveBase::tempRootDirectory());
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const
{
    return Preferences::getISExitAfterCloseLastWindowValue();
}

bool AppDelegate::applicationShouldTerminate()
{
    // The first document that refuses ends the loop; later documents are not asked, and since
    // nothing is cancelled before every document has agreed, no job stops.
    for (const auto& document : controller_.documents())
        if (!document->mayStop(ZipDocument::StopReason::Quit))
            return false;
    controller_.cancelAllJobs();
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    // This runs after the jobs have ended, so no job is still writing into the temporary folder it
    // deletes.
    removeTempFile();
    (void)EncodingUtil::removeFileEncoding();
}
