#pragma once
// Watches one folder's entries (not its subfolders, not writes inside its
// files) and tells a delegate on the thread that started the watch, while
// that thread runs its platform::RunLoop. Several changes between two turns
// of the loop give one call. A watcher is used on one thread only.

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "FileWatcher/DirectoryWatcherDelegate.h"

class DirectoryWatcher {
public:
    DirectoryWatcher() = default;
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // A watcher already watching path; nullptr when path is empty, there is
    // no delegate, or path is not a folder that can be watched.
    static std::unique_ptr<DirectoryWatcher> watchFolderWithPath(const std::string& path,
                                                                 DirectoryWatcherDelegate* delegate);

    // false when already watching or the folder cannot be watched.
    [[nodiscard]] bool startMonitoringDirectory(const std::string& path);
    // Stops watching; nothing is delivered afterwards. Safe to repeat.
    void invalidate();

    // Not owned: the caller keeps it alive while the watcher exists.
    DirectoryWatcherDelegate* delegate() const { return delegate_; }
    void setDelegate(DirectoryWatcherDelegate* delegate) { delegate_ = delegate; }
    const std::string& folderPath() const { return folderPath_; }
    void setFolderPath(std::string path) { folderPath_ = std::move(path); }
    const std::any& tag() const { return tag_; }
    void setTag(std::any tag) { tag_ = std::move(tag); }

    bool isWatching() const { return dirKQRef_.has_value(); }

private:
    // One wake-up of the thread's inotify source that concerned this watch.
    void kqueueFired();

    DirectoryWatcherDelegate* delegate_ = nullptr;
    // The kernel's watch descriptor of the folder; -1 when none.
    int dirFD_ = -1;
    // The thread's shared inotify descriptor; -1 when not watching.
    int kq_ = -1;
    // The subscription to the thread's inotify source.
    std::optional<uint64_t> dirKQRef_;
    std::string folderPath_;
    std::any tag_;
};
