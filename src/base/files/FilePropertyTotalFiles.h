#pragma once
// The full paths of everything below a set of files and folders, folders
// included, walked over an operation queue (at most 3 folders at a time).
// Nothing is skipped: hidden names and links are listed like the rest.
// Folders are walked following links, each folder (device and inode) once,
// so a link back up is listed but not walked again.

#include "base/files/FilePropertyBase.h"
#include "base/files/IFilePropertyTotalFilesOperation.h"
#include "platform/Thread.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class FilePropertyTotalFiles : public FilePropertyBase, public IFilePropertyTotalFilesOperation {
public:
    explicit FilePropertyTotalFiles(std::string path);
    explicit FilePropertyTotalFiles(std::vector<std::string> paths);

    static std::optional<std::vector<std::string>> filesizeWithURL(const std::string& path);
    static std::optional<std::vector<std::string>> filesizeWithURLs(const std::vector<std::string>& paths);

    // Walks the items and waits for the walk: every path listed so far (a
    // second call appends the same paths again), or nothing when the list
    // was cancelled. One folder given comes first, then what lies below it;
    // the order between folders is not fixed.
    std::optional<std::vector<std::string>> execute();
    std::vector<std::string> files() const;

    // The top-level pass of execute().
    void loadURLS(const std::vector<std::string>& items);
    bool addFiles(std::vector<std::string> files) override;
    bool addFiles0(std::vector<std::string> files) { return addFiles(std::move(files)); }
    bool startURL(const std::string& folder, int priority = 1) override;
    bool startFolder(platform::HeldFolder folder, const struct stat& st, int priority) override;
    bool isDirectoryAndExecute(const std::string& path) override;

    platform::OperationQueue& queue() override { return FilePropertyBase::queue(); }
    const FilePropertyOptions* propertyOptions() const override { return FilePropertyBase::propertyOptions().get(); }
    // cancel(), the notification, or the platform::Thread that called
    // execute() cancelled.
    bool isCancelled() const override
    {
        return FilePropertyBase::isCancelled() || (caller_ && caller_->isCancelled());
    }
    bool isStopOperation() const { return false; }
    void changeNotification(const platform::Notification&) {}
    void removeNotification() {}

private:
    // False when the folder (its device and inode) was walked before.
    bool markWalked(const struct stat& st);
    // One item `name` of the folder open as `folderFd`, listed as `path`.
    void loadItem(int folderFd, const std::string& name, const std::string& path);

    const platform::Thread* caller_ = nullptr;
    mutable std::mutex filesMutex_;
    std::vector<std::string> files_;
    std::set<std::pair<uint64_t, uint64_t>> walkedFolders_; // device, inode
};
