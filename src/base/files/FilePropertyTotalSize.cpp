/*
 * Sums the sizes of the given items and of the folder trees below them. execute() first resolves
 * each given item through givenItem(), which follows the item's own link and records its status,
 * its resolved path and either a readable folder descriptor or a size. Files add their size at
 * once; folders go through addOperation(), which refuses a device and inode seen before and queues
 * the walk built by makeOperation(). Walks report back concurrently, so the total and the visited
 * set share countMutex_, and the result is read after the queue drains.
 */
#include "base/files/FilePropertyTotalSize.h"

#include "base/files/FileTotalSizeOperation.h"
#include "base/files/FileUtil.h"

#include "platform/FileSystem.h"
#include "platform/PathString.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// An item as given, its own link followed as the user meant it (anything
// below it is then reached beneath it, never through a link), under the
// path it resolves to.
struct GivenItem {
    std::string path;
    bool folder = false;
    struct stat st {};
    platform::UniqueFd fd; // a folder open for reading; invalid when it cannot be read
    uint64_t size = 0;
};

// A folderFd below zero yields a non-folder of size 0, which execute() counts as an empty file.
GivenItem givenItem(int folderFd, const std::string& name, const std::string& path)
{
    GivenItem item;
    item.path = path;
    if (folderFd < 0)
        return item; // nothing there: an empty file
    // O_PATH without O_NOFOLLOW resolves the item's own link; this fails for a missing name or a
    // dangling link.
    const platform::UniqueFd target(::openat(folderFd, name.c_str(), O_PATH | O_CLOEXEC));
    if (target) {
        // The resolved path replaces the given one, so the hidden-name check in execute() looks at
        // the target: a link ".x" to "y" is kept, a link "x" to ".y" is skipped.
        if (auto resolved = platform::openedPath(target.get()))
            item.path = *resolved;
        // If status fails the item stays a non-folder of size 0.
        if (::fstat(target.get(), &item.st) != 0)
            return item;
        item.folder = S_ISDIR(item.st.st_mode);
        if (item.folder)
            item.fd = platform::UniqueFd(::openat(target.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        else
            item.size = static_cast<uint64_t>(item.st.st_size);
        return item;
    }
    // A link that leads nowhere is sized as the link, under its folder's path.
    if (auto folder = platform::openedPath(folderFd))
        item.path = platform::appendingPathComponent(*folder, name);
    struct stat st {};
    // The link's own size; a name that is not there at all keeps size 0 yet is still counted as a
    // file.
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        item.size = static_cast<uint64_t>(st.st_size);
    return item;
}

GivenItem givenItem(const std::string& path)
{
    auto parent = platform::HeldFolder::parentOf(path);
    // Without an openable parent the item is taken as an empty file under its given path.
    return parent ? givenItem(parent->first.fd(), parent->second, path) : givenItem(-1, {}, path);
}

} // namespace

FilePropertyTotalSize::FilePropertyTotalSize(std::string path, const void* cancelSender)
    : FilePropertyBase(std::move(path))
{
    queue().setMaxConcurrentOperationCount(3);
    listenForCancel(FilePropertyTotalSizeCancelNotification, cancelSender);
}

FilePropertyTotalSize::FilePropertyTotalSize(std::vector<std::string> paths, const void* cancelSender)
    : FilePropertyBase(std::move(paths))
{
    queue().setMaxConcurrentOperationCount(3);
    listenForCancel(FilePropertyTotalSizeCancelNotification, cancelSender);
}

std::optional<uint64_t> FilePropertyTotalSize::filesizeWithURL(const std::string& path)
{
    return FilePropertyTotalSize(path).execute();
}

std::optional<uint64_t> FilePropertyTotalSize::filesizeWithURLs(const std::vector<std::string>& paths)
{
    return FilePropertyTotalSize(paths).execute();
}

uint64_t FilePropertyTotalSize::totalSize() const
{
    std::lock_guard lock(countMutex_);
    return totalSize_;
}

// Each folder walk adds its level's sum once, under the shared lock.
void FilePropertyTotalSize::increaseSize(uint64_t bytes)
{
    std::lock_guard lock(countMutex_);
    totalSize_ += bytes;
}

bool FilePropertyTotalSize::isDirectoryAndExecute(const std::string& path)
{
    return !sytemDirectory() || *sytemDirectory() != path;
}

std::shared_ptr<platform::Operation> FilePropertyTotalSize::makeOperation(platform::HeldFolder folder)
{
    return std::make_shared<FileTotalSizeOperation>(std::move(folder), *this);
}

// Follows links by path; a folder that exists but cannot be opened is queued with an invalid
// descriptor, which the walk treats as empty, so it still enters the visited set and returns true.
bool FilePropertyTotalSize::addOpeartion(const std::string& folder, int priority)
{
    if (isCancelled())
        return false;
    struct stat st {};
    if (auto held = platform::HeldFolder::open(folder)) {
        if (::fstat(held->fd(), &st) != 0)
            return false;
        return addOperation(std::move(*held), st, priority);
    }
    // A folder that is there but cannot be opened counts, adding nothing.
    auto parent = platform::HeldFolder::parentOf(folder);
    if (!parent || ::fstatat(parent->first.fd(), parent->second.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return addOperation(platform::HeldFolder(platform::UniqueFd(), folder), st, priority);
}

bool FilePropertyTotalSize::addOperation(platform::HeldFolder folder, const struct stat& st, int priority)
{
    if (isCancelled())
        return false;
    {
        std::lock_guard lock(countMutex_);
        // Check and insert happen under one lock, so two walks reaching the same folder through
        // different links cannot both queue it.
        if (!visitedFolders_.emplace(st.st_dev, st.st_ino).second)
            return false;
    }
    // Virtual so a subclass substitutes a walk that also counts.
    auto op = makeOperation(std::move(folder));
    op->setQueuePriority(priority);
    queue().addOperation(std::move(op));
    return true;
}

std::optional<uint64_t> FilePropertyTotalSize::execute()
{
    const std::vector<std::string> given = URLs();
    std::vector<GivenItem> items;
    if (given.size() == 1) {
        GivenItem only = givenItem(given[0]);
        if (only.folder) {
            // One folder: its children become the items.
            if (isContainsSelf())
                increaseFolderNumber();
            std::vector<std::string> children;
            // An unreadable folder has no children, so it adds nothing to the size.
            const auto names = only.fd ? platform::folderEntryNames(only.fd.get()) : std::nullopt;
            for (const std::string& name : names.value_or(std::vector<std::string>{})) {
                children.push_back(platform::appendingPathComponent(given[0], name));
                // Children are resolved beneath the held folder, not through their joined path.
                items.push_back(givenItem(only.fd.get(), name, children.back()));
            }
            setURLs(children);
        } else {
            items.push_back(std::move(only));
        }
    } else {
        for (const std::string& path : given)
            items.push_back(givenItem(path));
    }
    const FilePropertyOptions* options = propertyOptions();
    for (GivenItem& item : items) {
        if (isCancelled())
            break;
        if (FilePropertyOptions::skips(options, FileUtil::getFileName(item.path)))
            continue;
        if (item.folder) {
            // A folder refused here, as the system directory or as one already visited, adds
            // neither to the folder count nor to the size.
            if (isDirectoryAndExecute(item.path)
                && addOperation(platform::HeldFolder(std::move(item.fd), item.path), item.st, 1))
                increaseFolderNumber();
            continue;
        }
        // Everything not a folder counts as a file, size 0 included.
        increaseFileNumber();
        increaseSize(item.size);
    }
    queue().waitUntilAllOperationsAreFinished();
    // A cancelled computation returns nothing, discarding the partial total.
    if (isCancelled())
        return std::nullopt;
    return totalSize();
}
