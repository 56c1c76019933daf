/*
 * Subscribes one folder to the thread's shared inotify source and passes each wake-up to the
 * delegate. The three fields set by startMonitoringDirectory mark a watch in place, and invalidate
 * clears them all, so the watcher can start again.
 */
#include "FileWatcher/DirectoryWatcher.h"

#include "platform/InotifySource.h"

DirectoryWatcher::~DirectoryWatcher()
{
    invalidate();
}

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::watchFolderWithPath(const std::string& path,
                                                                        DirectoryWatcherDelegate* delegate)
{
    if (path.empty() || !delegate)
        return nullptr;
    auto watcher = std::make_unique<DirectoryWatcher>();
    watcher->setDelegate(delegate);
    watcher->setFolderPath(path);
    // A folder that cannot be watched destroys the watcher here and answers nullptr.
    if (!watcher->startMonitoringDirectory(path))
        return nullptr;
    return watcher;
}

bool DirectoryWatcher::startMonitoringDirectory(const std::string& path)
{
    // Any field left set means a watch is already in place.
    if (dirKQRef_ || dirFD_ >= 0 || kq_ >= 0)
        return false;
    std::optional<platform::InotifySource::Watch> watch =
        platform::InotifySource::current().watch(path, [this] { kqueueFired(); });
    if (!watch)
        return false;
    dirFD_ = watch->watchDescriptor;
    kq_ = watch->inotifyDescriptor;
    dirKQRef_ = watch->subscription;
    return true;
}

void DirectoryWatcher::invalidate()
{
    if (dirKQRef_)
        platform::InotifySource::current().unwatch(*dirKQRef_);
    // All three fields are cleared, so a repeated call does nothing and startMonitoringDirectory
    // works again.
    dirKQRef_.reset();
    dirFD_ = -1;
    kq_ = -1;
}

void DirectoryWatcher::kqueueFired()
{
    // The delegate may destroy this watcher: nothing of it is touched after.
    if (delegate_)
        delegate_->directoryDidChange(*this);
}
