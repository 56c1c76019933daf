#pragma once
// A document wired to fakes of its window, sheet, folder panel, shell and
// alerts, with the main queue drained by the test's own thread, and the
// archives the scenarios open, made at test time with the tools.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/AlertUtils.h"
#include "document/IDocumentWindow.h"
#include "document/IFolderPanel.h"
#include "document/IProgressSheet.h"
#include "document/IShell.h"
#include "document/ZipDocument.h"
#include "support/TempDir.h"

namespace doctest {

struct FakeWindow : IDocumentWindow {
    void reloadBrowser() override { ++reloads; }
    void selectRowInColumnZero(size_t row) override { selectedRow = row; }
    void setStatusText(const std::string& text) override { status = text; }
    void setEncodingSelected(size_t index) override { encodingIndex = index; }
    void revalidate(bool encodingEnabled) override { encodingPopupEnabled = encodingEnabled; }
    int selectedColumn() const override { return column; }
    std::vector<std::shared_ptr<IFileEntry>> selectedItems(int c) const override
    {
        const auto found = selection.find(c);
        return found == selection.end() ? std::vector<std::shared_ptr<IFileEntry>>{} : found->second;
    }
    void close() override { closed = true; }

    int reloads = 0;
    std::optional<size_t> selectedRow;
    std::string status;
    std::optional<size_t> encodingIndex;
    bool encodingPopupEnabled = false;
    int column = -1;
    std::map<int, std::vector<std::shared_ptr<IFileEntry>>> selection;
    bool closed = false;
};

struct FakeSheet : IProgressSheet {
    void begin(bool indeterminate) override
    {
        events.push_back(indeterminate ? "begin indeterminate" : "begin");
        if (onBegin)
            onBegin();
    }
    void setTopText(const std::string& text) override { top = text; }
    void setBottomText(const std::string& text) override { bottom = text; }
    void setProgress(uint64_t v, uint64_t t) override
    {
        value = v;
        total = t;
    }
    void end(int code) override { events.push_back("end " + std::to_string(code)); }

    std::vector<std::string> events;
    std::string top, bottom;
    uint64_t value = 0, total = 0;
    std::function<void()> onBegin;
};

struct FakePanel : IFolderPanel {
    void pickDirectory(const FolderPanelRequest& request,
                       std::function<void(std::optional<std::string>)> done) override;
    void pickFilesAndFolders(const FolderPanelRequest& request,
                             std::function<void(std::vector<std::string>)> done) override;
    void pickArchives(std::function<void(std::vector<std::string>)> done) override;
    std::vector<FolderPanelRequest> requests;
    std::optional<std::string> answer;
    // What the Add and Open panels answer.
    std::vector<std::string> items;
};

struct FakeShell : IShell {
    void selectFile(const std::string& path) override { revealed.push_back(path); }
    void openFile(const std::string& path) override { opened.push_back(path); }
    std::vector<std::string> revealed, opened;
};

struct FakeAlerts : AlertPresenter {
    void showMessage(const AlertMessage& message) override { messages.push_back(message); }
    std::optional<std::string> askText(const AlertQuestion& question) override
    {
        questions.push_back(question);
        if (onAsk)
            onAsk();
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<AlertMessage> messages;
    std::vector<AlertQuestion> questions;
    // Each question takes the next; none left is Cancel.
    std::deque<std::optional<std::string>> answers;
    std::function<void()> onAsk;
};

// Runs a shell command; its exit status.
int run(const std::string& command);
std::string quote(const std::string& text);
std::string readFile(const std::string& path);
// A zip of (name, data) pairs made by python3's zipfile; names ending in "/"
// are folders.
void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
// The names directly inside a folder, sorted.
std::vector<std::string> listFolder(const std::string& folder);
// Names that begin with ".": staging folders left behind.
std::vector<std::string> hiddenIn(const std::string& folder);

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new document wired to the fakes.
    std::shared_ptr<ZipDocument> makeDocument();
    // Opens the archive and lets every job and what follows run.
    void open(const std::string& path);
    // Runs the main queue until no job runs and nothing waits.
    void settle();
    // The top-level entries' names.
    std::vector<std::string> listedNames() const;
    std::shared_ptr<ZipEntry> entry(const std::string& name) const;
    // Selects entries in a column of the fake browser.
    void select(int column, const std::vector<std::shared_ptr<ZipEntry>>& entries);

    testsupport::TempDir dir;
    FakeWindow window;
    FakeSheet sheet;
    FakePanel panel;
    FakeShell shell;
    FakeAlerts alerts;
    std::shared_ptr<ZipDocument> doc;
};

} // namespace doctest
