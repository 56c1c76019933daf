#pragma once
// Fakes of the ports through which the archive document reaches the screen:
// each records what it was shown and answers what the test set.

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appcore/AlertUtils.h"
#include "document/IDocumentWindow.h"
#include "document/IFolderPanel.h"
#include "document/IProgressSheet.h"
#include "document/IShell.h"
#include "platform/MainThread.h"

namespace testsupport {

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
    void show() override { ++shows; }
    void close() override { closed = true; }

    int reloads = 0;
    std::optional<size_t> selectedRow;
    std::string status;
    std::optional<size_t> encodingIndex;
    bool encodingPopupEnabled = false;
    int column = -1;
    std::map<int, std::vector<std::shared_ptr<IFileEntry>>> selection;
    bool closed = false;
    int shows = 0;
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
    // Each answers later on the main thread, as a panel does after it has gone.
    void pickDirectory(const FolderPanelRequest& request,
                       std::function<void(std::optional<std::string>)> done) override
    {
        requests.push_back(request);
        platform::performOnMainThread([done = std::move(done), chosen = answer] { done(chosen); });
    }
    void pickFilesAndFolders(const FolderPanelRequest& request,
                             std::function<void(std::vector<std::string>)> done) override
    {
        requests.push_back(request);
        platform::performOnMainThread([done = std::move(done), chosen = items] { done(chosen); });
    }
    void pickArchives(std::function<void(std::vector<std::string>)> done) override
    {
        platform::performOnMainThread([done = std::move(done), chosen = items] { done(chosen); });
    }
    std::vector<FolderPanelRequest> requests;
    std::optional<std::string> answer;
    // What the Add and Open panels answer.
    std::vector<std::string> items;
};

struct FakeShell : IShell {
    void selectFile(const std::string& path, Done done) override
    {
        revealed.push_back(path);
        if (onSelect)
            onSelect();
        if (done && answersLater)
            platform::performOnMainThread([done, taken = takes] { done(taken); });
        else if (done)
            done(takes);
    }
    void openFile(const std::string& path, Done done) override
    {
        opened.push_back(path);
        if (done)
            done(takes);
    }
    std::vector<std::string> revealed, opened;
    // Whether the desktop has a file manager and applications for the files.
    bool takes = true;
    // Whether the file manager answers a reveal later, as one over D-Bus does.
    bool answersLater = false;
    // Runs as a result is revealed: its job has written it and not yet ended.
    std::function<void()> onSelect;
};

struct FakeAlerts : AlertPresenter {
    void showMessage(const AlertMessage& message) override
    {
        messages.push_back(message);
        if (onMessage)
            onMessage(message);
    }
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
    bool confirm(const AlertChoice& choice) override
    {
        choices.push_back(choice);
        const size_t before = withdrawals.size();
        if (onConfirm)
            onConfirm();
        // Taken down while it was up: nobody answered.
        if (std::find(withdrawals.begin() + static_cast<std::ptrdiff_t>(before), withdrawals.end(), choice.owner) !=
            withdrawals.end())
            return false;
        if (confirms.empty())
            return false;
        const bool answer = confirms.front();
        confirms.pop_front();
        return answer;
    }
    void withdrawChoices(AlertOwner owner) override { withdrawals.push_back(owner); }
    std::vector<AlertMessage> messages;
    std::vector<AlertQuestion> questions;
    std::vector<AlertChoice> choices;
    std::vector<AlertOwner> withdrawals;
    // Each question takes the next; none left is Cancel.
    std::deque<std::optional<std::string>> answers;
    // Each choice takes the next; none left is Cancel.
    std::deque<bool> confirms;
    std::function<void()> onAsk;
    // Runs while the choice is up, as a modal box would let other things run.
    std::function<void()> onConfirm;
    // Runs while the message is up, as a modal box would let other things run.
    std::function<void(const AlertMessage&)> onMessage;
};

} // namespace testsupport
