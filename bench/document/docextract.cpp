// Extracts a whole archive through the archive document, as the window's
// Extract As... does, with ports that only record what they are shown:
// what the document adds over the engine (the job, the staging folder and
// the move out of it, progress on its way to the sheet) is what this
// costs beyond "arctool extract".
//
//   docextract ARCHIVE DEST
//
// Prints the result's path and how many progress updates reached the sheet.

#include <cstdio>
#include <string>

#include "document/IDocumentWindow.h"
#include "document/IFolderPanel.h"
#include "document/IProgressSheet.h"
#include "document/IShell.h"
#include "document/ZipDocument.h"
#include "platform/MainQueue.h"

namespace {

struct Window : IDocumentWindow {
    void reloadBrowser() override {}
    void selectRowInColumnZero(size_t) override {}
    void setStatusText(const std::string&) override {}
    void setEncodingSelected(size_t) override {}
    void revalidate(bool) override {}
    int selectedColumn() const override { return -1; }
    std::vector<std::shared_ptr<IFileEntry>> selectedItems(int) const override { return {}; }
    void show() override {}
    void close() override {}
};

struct Sheet : IProgressSheet {
    void begin(bool) override {}
    void setTopText(const std::string&) override {}
    void setBottomText(const std::string& text) override { last = text; }
    void setProgress(uint64_t, uint64_t) override { ++updates; }
    void end(int code) override { returnCode = code; }
    std::string last;
    unsigned long updates = 0;
    int returnCode = -1;
};

// Answers the folder given on the command line, as a user would.
struct Panel : IFolderPanel {
    explicit Panel(std::string folder) : folder(std::move(folder)) {}
    void pickDirectory(const FolderPanelRequest&, std::function<void(std::optional<std::string>)> done) override
    {
        platform::performOnMainThread([done = std::move(done), chosen = folder] { done(chosen); });
    }
    void pickFilesAndFolders(const FolderPanelRequest&, std::function<void(std::vector<std::string>)>) override {}
    void pickArchives(std::function<void(std::vector<std::string>)>) override {}
    std::string folder;
};

struct Shell : IShell {
    void selectFile(const std::string& path, Done) override { revealed = path; }
    void openFile(const std::string&, Done) override {}
    std::string revealed;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: docextract ARCHIVE DEST\n");
        return 2;
    }
    Window window;
    Sheet sheet;
    Panel panel(argv[2]);
    Shell shell;
    auto document = std::make_shared<ZipDocument>();
    document->setWindow(&window);
    document->setProgressSheet(&sheet);
    document->setFolderPanel(&panel);
    document->setShell(&shell);

    auto& queue = platform::mainQueue();
    const auto idle = [&] { return !document->isExecuting(); };
    document->loadFileStart(std::string(argv[1]));
    queue.runUntil(idle, std::chrono::hours(1));
    queue.drain();
    sheet.returnCode = -1;
    document->unArchiveTo();
    queue.runUntil([&] { return idle() && sheet.returnCode != -1; }, std::chrono::hours(1));
    queue.drain();

    std::printf("%s\n%lu progress updates, last %s\n", shell.revealed.c_str(), sheet.updates, sheet.last.c_str());
    return sheet.returnCode == ZipDocument::WholeExtractionCode && !shell.revealed.empty() ? 0 : 1;
}
