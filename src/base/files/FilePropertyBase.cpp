/*
 * Holds the state shared by a file computation: the item list, an operation queue made at
 * construction, and a subscription that cancels on the general cancel notification. Cancelling
 * sets the flag and cancels queued operations. Destruction also waits for running ones.
 */
#include "base/files/FilePropertyBase.h"

// One path counts itself. The vector form leaves isContainsSelf false.
FilePropertyBase::FilePropertyBase(std::string path) : URLs_{std::move(path)}, isContainsSelf_(true)
{
    initQueue();
}

FilePropertyBase::FilePropertyBase(std::vector<std::string> paths) : URLs_(std::move(paths))
{
    initQueue();
}

FilePropertyBase::~FilePropertyBase()
{
    // Observers go first so no notification reaches a half-destroyed object.
    for (auto id : observers_)
        platform::NotificationCenter::defaultCenter().removeObserver(id);
    queue_->cancelAllOperations();
    // Waited for so that no operation is still running while members are destroyed.
    queue_->waitUntilAllOperationsAreFinished();
}

void FilePropertyBase::initQueue()
{
    queue_ = std::make_unique<platform::OperationQueue>();
    listenForCancel(FilePropertyCancelNotification, nullptr);
}

void FilePropertyBase::listenForCancel(const char* name, const void* sender)
{
    observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        name, sender, [this](const platform::Notification&) { cancel(); }));
}

std::vector<std::string> FilePropertyBase::URLs() const
{
    std::lock_guard lock(mutex_);
    return URLs_;
}

void FilePropertyBase::setURLs(std::vector<std::string> paths)
{
    std::lock_guard lock(mutex_);
    URLs_ = std::move(paths);
}

void FilePropertyBase::cancel()
{
    std::lock_guard lock(mutex_);
    // Set under the same lock as the URL list. isCancelled() reads the atomic without it.
    cancelled_ = true;
    queue_->cancelAllOperations();
}

bool FilePropertyBase::isDirectoryAndExecute(const std::string&)
{
    // By default every path is accepted, and a subclass overrides this to filter.
    return true;
}

bool FilePropertyBase::checkFile(const std::string&, const std::string&)
{
    return true;
}
