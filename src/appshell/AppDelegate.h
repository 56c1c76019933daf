#pragma once
// The application around the documents: the requests a launch brings (open
// files, the file manager's copy, open and extract actions), what happens
// when the last window closes, and the steps of quitting.

#include <string>
#include <vector>

#include "appcore/CommandLine.h"

class AppDocumentController;
class IApplication;
class IDocumentWindowFactory;

class AppDelegate {
public:
    AppDelegate(AppDocumentController& controller, IDocumentWindowFactory& windows, IApplication& application);

    // One launch's request, this launch's or a later one's.
    void handle(const Request& request);

    // Each archive opens in the first empty window or a new one; a file no
    // engine reads is refused with an alert and gets no window. No file at
    // all: one empty window.
    void openFiles(const std::vector<std::string>& paths);
    // The copy actions: the text goes to the clipboard, no window opens and
    // empty windows are hidden.
    void copyFilePath(const std::vector<std::string>& paths);
    void copyFileName(const std::vector<std::string>& paths);
    void copyFileURL(const std::vector<std::string>& paths);
    // The open action: the paths go to an empty document, archives to be
    // opened, anything else to be composed.
    void openFinderFiles(const std::vector<std::string>& paths);
    // The extract action: the archives among the paths open and extract.
    void extractFiles(const std::vector<std::string>& paths);

    void hiddenWindow();
    // This process's temporary folder, with everything in it.
    static void removeTempFile();
    bool applicationShouldTerminateAfterLastWindowClosed() const;
    // Quit was asked for: each window whose job would be lost asks, on that
    // window, whether to stop it. True when all agreed: every job is then
    // cancelled. False on the first Cancel: every job goes on, those
    // already agreed to as well.
    bool applicationShouldTerminate();
    // After every job has ended: the temporary folder goes, and remembered
    // encodings of archives that no longer exist are forgotten.
    void applicationWillTerminate();

private:
    static void alertUnsupported();

    AppDocumentController& controller_;
    IDocumentWindowFactory& windows_;
    IApplication& application_;
};
