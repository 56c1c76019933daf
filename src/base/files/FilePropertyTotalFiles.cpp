/*
 * Lists the full paths of the given items and of everything below them. execute() records the
 * calling thread, clears the walked set, then hands each top-level item to loadItem(), which lists
 * its path and, for a folder, queues a listing operation through startFolder(). Those operations
 * call addFiles() and startFolder() from queue threads, so files_ and walkedFolders_ share
 * filesMutex_. The collected paths are returned once the queue drains.
 */
#include "base/files/FilePropertyTotalFiles.h"

#include "base/files/FilePropertyTotalFilesOperation.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace {

constexpr int ListQueueWidth = 3;

// The item `name` of the folder open as `folderFd`, its own link followed:
// the items are the user's, and folders are listed through links.
platform::UniqueFd openFolderItem(int folderFd, const std::string& name)
{
    // Without O_NOFOLLOW a link to a folder opens as that folder; O_DIRECTORY makes any non-folder
    // fail, leaving the descriptor invalid.
    return platform::UniqueFd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

FilePropertyTotalFiles::FilePropertyTotalFiles(std::string path) : FilePropertyBase(std::move(path))
{
    FilePropertyBase::queue().setMaxConcurrentOperationCount(ListQueueWidth);
}

FilePropertyTotalFiles::FilePropertyTotalFiles(std::vector<std::string> paths) : FilePropertyBase(std::move(paths))
{
    FilePropertyBase::queue().setMaxConcurrentOperationCount(ListQueueWidth);
}

std::optional<std::vector<std::string>> FilePropertyTotalFiles::filesizeWithURL(const std::string& path)
{
    return FilePropertyTotalFiles(path).execute();
}

std::optional<std::vector<std::string>> FilePropertyTotalFiles::filesizeWithURLs(const std::vector<std::string>& paths)
{
    return FilePropertyTotalFiles(paths).execute();
}

std::vector<std::string> FilePropertyTotalFiles::files() const
{
    std::lock_guard lock(filesMutex_);
    return files_;
}

// Always true; appends under the lock because queued operations add their batches concurrently.
bool FilePropertyTotalFiles::addFiles(std::vector<std::string> files)
{
    std::lock_guard lock(filesMutex_);
    files_.insert(files_.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    return true;
}

// False only when the path equals sytemDirectory() exactly as a string, so that folder is neither
// listed nor walked; with none set, every folder passes.
bool FilePropertyTotalFiles::isDirectoryAndExecute(const std::string& path)
{
    return !sytemDirectory() || *sytemDirectory() != path;
}

// True only on the first insertion of a device and inode pair; this ends a link cycle and drops a
// folder reached twice.
bool FilePropertyTotalFiles::markWalked(const struct stat& st)
{
    std::lock_guard lock(filesMutex_);
    return walkedFolders_.emplace(st.st_dev, st.st_ino).second;
}

bool FilePropertyTotalFiles::startURL(const std::string& folder, int priority)
{
    auto held = platform::HeldFolder::open(folder);
    struct stat st {};
    if (!held || ::fstat(held->fd(), &st) != 0)
        return false;
    return startFolder(std::move(*held), st, priority);
}

// Top-level folders come in at priority 1, sub-folders from the operations at 2.
bool FilePropertyTotalFiles::startFolder(platform::HeldFolder folder, const struct stat& st, int priority)
{
    if (isCancelled() || !markWalked(st))
        return false;
    auto operation = std::make_shared<FilePropertyTotalFilesOperation>(std::move(folder), *this);
    operation->setQueuePriority(priority);
    FilePropertyBase::queue().addOperation(std::move(operation));
    return true;
}

std::optional<std::vector<std::string>> FilePropertyTotalFiles::execute()
{
    // Recorded so isCancelled() also sees a cancel of the calling thread.
    caller_ = &platform::Thread::current();
    {
        std::lock_guard lock(filesMutex_);
        // Cleared so a second call walks the same folders again.
        walkedFolders_.clear();
    }
    const std::vector<std::string> items = URLs();
    // One folder alone: its own path first, then its children as the items.
    // The items themselves stay as given, so a second call lists the same.
    auto parent = items.size() == 1 ? platform::HeldFolder::parentOf(items[0]) : std::nullopt;
    struct stat st {};
    // Flag 0 follows a link, so one given link to a folder counts as that folder.
    if (parent && ::fstatat(parent->first.fd(), parent->second.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
        const std::string& folder = items[0];
        addFiles({folder});
        // Marked before listing so a link below that leads back here is not queued again.
        markWalked(st);
        const platform::UniqueFd fd = openFolderItem(parent->first.fd(), parent->second);
        const auto names = fd ? platform::folderEntryNames(fd.get()) : std::nullopt;
        // Both "/a" and "/a/" give the prefix "/a/", so a child x lists as "/a/x".
        const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
        for (const std::string& name : names.value_or(std::vector<std::string>{})) {
            if (isCancelled())
                break;
            loadItem(fd.get(), name, prefix + name);
        }
    } else {
        loadURLS(items);
    }
    FilePropertyBase::queue().waitUntilAllOperationsAreFinished();
    if (isCancelled())
        return std::nullopt;
    return files();
}

void FilePropertyTotalFiles::loadURLS(const std::vector<std::string>& items)
{
    for (const std::string& item : items) {
        if (isCancelled())
            return;
        const auto parent = platform::HeldFolder::parentOf(item);
        if (parent)
            loadItem(parent->first.fd(), parent->second, item);
    }
}

void FilePropertyTotalFiles::loadItem(int folderFd, const std::string& name, const std::string& path)
{
    struct stat st {};
    // A name that is not there at all is dropped; a dangling link passes this check.
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return; // nothing there: nothing to list
    // The followed stat fails for a dangling link, which is then listed like a file, while a link
    // to a folder counts as a folder.
    if (::fstatat(folderFd, name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) {
        addFiles({path});
        return;
    }
    if (!isDirectoryAndExecute(path))
        return;
    addFiles({path});
    platform::UniqueFd fd = openFolderItem(folderFd, name);
    // Status comes from the opened descriptor, so markWalked checks the folder actually opened; if
    // it cannot be opened its path stays listed with nothing below.
    if (fd && ::fstat(fd.get(), &st) == 0)
        startFolder(platform::HeldFolder(std::move(fd), path), st, 1);
}
