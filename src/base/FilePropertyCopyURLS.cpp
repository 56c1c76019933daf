/*
 * Copies a set of items into a destination folder in phases driven by execute(). The destination
 * is checked first, then a hidden staging folder is made inside it. Each item goes into its own
 * numbered slot: files and links are copied on the calling thread, while folders become queue
 * operations that call back into createFolder, createFile, createSymblink and startURL. After the
 * queue drains, each staged item is renamed into the destination under a free name. The operations
 * share the stop state (failed_, plus lastError_ under errorMutex_) through failed() and
 * isStopped(), and recognise the staging folder by its device and inode.
 */
#include "base/FilePropertyCopyURLS.h"

#include "base/FilePropertyCopyFile.h"
#include "base/FilePropertyCopyURLSOperaion.h"
#include "base/FileUtil.h"
#include "base/StringUtil.h"
#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// At most this many folder operations run on the queue at once.
constexpr int CopyQueueWidth = 4;

std::optional<std::string> realPath(const std::string& path)
{
    // realpath() writes up to PATH_MAX bytes, so the buffer has that size.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

// The item's own name, as the copy is to be called: "a/b/" names "b".
std::string itemName(std::string path)
{
    // Trailing slashes are stripped, but a lone "/" is kept: "a/b//" becomes "a/b" and yields "b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string name = FileUtil::getFileName(path);
    // A name such as "." or ".." is replaced by the last part of the resolved path, so "/tmp/x/.."
    // is named "tmp"; when resolving fails, the name stays as it was.
    if (name.empty() || name == "." || name == "..") {
        if (auto resolved = realPath(path))
            name = FileUtil::getFileName(*resolved);
    }
    return name;
}

} // namespace

FilePropertyCopyURLS::FilePropertyCopyURLS(std::string path, std::string desFolder, IActionProgress* delegate)
    : FilePropertyBase(std::move(path)), desFolder_(std::move(desFolder)), progressDelegate_(delegate)
{
    // Each constructor sets the queue width, so both forms copy folders the same way.
    FilePropertyBase::queue().setMaxConcurrentOperationCount(CopyQueueWidth);
}

FilePropertyCopyURLS::FilePropertyCopyURLS(std::vector<std::string> paths, std::string desFolder,
                                           IActionProgress* delegate)
    : FilePropertyBase(std::move(paths)), desFolder_(std::move(desFolder)), progressDelegate_(delegate)
{
    FilePropertyBase::queue().setMaxConcurrentOperationCount(CopyQueueWidth);
}

FilePropertyCopyURLS::~FilePropertyCopyURLS()
{
    // Cancel first so queued operations stop, then wait so none is still writing in the staging
    // folder, and only then delete that folder.
    cancel();
    FilePropertyBase::queue().waitUntilAllOperationsAreFinished();
    removeTempFile();
}

bool FilePropertyCopyURLS::executeWithFileURL(const std::string& path, const std::string& desFolder,
                                              IActionProgress* delegate)
{
    // The object is a temporary: only the result survives, and its lastError() and copiedPaths()
    // go away with it.
    return FilePropertyCopyURLS(path, desFolder, delegate).execute();
}

bool FilePropertyCopyURLS::executeWithURLs(const std::vector<std::string>& paths, const std::string& desFolder,
                                           IActionProgress* delegate)
{
    return FilePropertyCopyURLS(paths, desFolder, delegate).execute();
}

std::optional<platform::Error> FilePropertyCopyURLS::lastError() const
{
    // The mutex is needed because failed() may run on queue threads while this reads.
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void FilePropertyCopyURLS::failed(platform::Error error)
{
    {
        std::lock_guard lock(errorMutex_);
        // Only the first failure is kept; later failures still stop the copy but are not reported.
        if (!lastError_)
            lastError_ = std::move(error);
    }
    failed_ = true;
    // Queued operations are dropped, while running ones notice the stop through isStopped().
    FilePropertyBase::queue().cancelAllOperations();
}

bool FilePropertyCopyURLS::isStopped() const
{
    // There are three sources of stop; caller_ is set only by execute(), so before that only the
    // first two count.
    return failed_ || FilePropertyBase::isCancelled() || (caller_ && caller_->isCancelled());
}

bool FilePropertyCopyURLS::isStagingFolder(dev_t device, ino_t inode) const
{
    // The staging folder is matched by identity rather than by path, so a spelling through a link
    // still matches it.
    return device == stagingDevice_ && inode == stagingInode_;
}

std::string FilePropertyCopyURLS::fullPath(const std::string& path, size_t slot) const
{
    // With tempFolder_ "/d/.U", slot 2 and item "x/y.txt", this gives "/d/.U/2/y.txt".
    return tempFolder_ + "/" + std::to_string(slot) + "/" + itemName(path);
}

bool FilePropertyCopyURLS::execute()
{
    // The calling thread is recorded so that cancelling it also stops the copy.
    caller_ = &platform::Thread::current();
    copiedPaths_.clear();
    staged_.clear();
    const std::vector<std::string> items = URLs();
    // Both checks run before anything is written; when the first fails, no staging folder is made.
    if (!refuseDestinationInsideItems(items) || !createStagingFolder())
        return false;
    // The first item that fails, or a stop, ends staging; later items are never started.
    for (size_t slot = 0; slot < items.size() && !isStopped(); ++slot)
        if (!stageItem(items[slot], slot))
            break;
    // This waits for every folder operation, including the ones that operations start themselves.
    FilePropertyBase::queue().waitUntilAllOperationsAreFinished();
    // Every copy has ended before the first move: a failure anywhere means
    // nothing reaches the destination.
    if (isStopped()) {
        removeTempFile();
        return false;
    }
    // Moves follow item order; if one fails, the items already moved in stay in the destination.
    for (const std::string& staged : staged_) {
        if (!moveIn(staged)) {
            removeTempFile();
            return false;
        }
    }
    removeTempFile();
    return true;
}

bool FilePropertyCopyURLS::refuseDestinationInsideItems(const std::vector<std::string>& items)
{
    struct stat st {};
    // stat() follows links, so a link to a folder is accepted as the destination.
    if (::stat(desFolder_.c_str(), &st) != 0) {
        failed(platform::posixError(errno, desFolder_));
        return false;
    }
    const std::optional<std::string> destination = realPath(desFolder_);
    if (!S_ISDIR(st.st_mode) || !destination) {
        failed(platform::posixError(ENOTDIR, desFolder_));
        return false;
    }
    for (const std::string& item : items) {
        // lstat() comes first, so a missing item fails here with its own errno before anything is
        // staged.
        if (::lstat(item.c_str(), &st) != 0) {
            failed(platform::posixError(errno, item));
            return false;
        }
        const std::optional<std::string> resolved = realPath(item);
        // Only folders, links followed, can contain the destination: with item "/a" and
        // destination "/a/b", the copy is refused before anything is written.
        if (resolved && ::stat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
            && FileUtil::hasPrefix(*destination, *resolved)) {
            failed(platform::Error(platform::PosixErrorDomain, EINVAL,
                                   desFolder_ + ": the destination lies inside " + item));
            return false;
        }
    }
    return true;
}

bool FilePropertyCopyURLS::createStagingFolder()
{
    // The staging folder is made directly inside the destination, on the same file system, so each
    // final move is a rename.
    tempFolder_ = desFolder_ + "/." + StringUtil::stringWithUUID();
    struct stat st {};
    if (::mkdir(tempFolder_.c_str(), 0700) != 0 || ::stat(tempFolder_.c_str(), &st) != 0) {
        failed(platform::posixError(errno, desFolder_));
        // Clearing the name keeps removeTempFile() from deleting anything that was never made.
        tempFolder_.clear();
        return false;
    }
    stagingDevice_ = st.st_dev;
    stagingInode_ = st.st_ino;
    return true;
}

bool FilePropertyCopyURLS::stageItem(const std::string& item, size_t slot)
{
    // A slot per item: two items of one name both arrive.
    const std::string slotFolder = tempFolder_ + "/" + std::to_string(slot);
    if (::mkdir(slotFolder.c_str(), 0700) != 0) {
        failed(platform::posixError(errno, slotFolder));
        return false;
    }
    const std::string staged = fullPath(item, slot);
    // The staged path is recorded before the copy starts, so staged_ follows item order slot by
    // slot.
    staged_.push_back(staged);
    struct stat own {};
    struct stat followed {};
    if (::lstat(item.c_str(), &own) != 0) {
        failed(platform::posixError(errno, item));
        return false;
    }
    // The item's relative path, "slot/name", locates its copy inside the staging folder.
    const bool isFolder = ::stat(item.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode);
    if (isFolder) {
        startURL(item, std::to_string(slot) + "/" + itemName(item), 0);
        return true;
    }
    // A link that does not lead to a folder, a dangling one included, is made again with the same
    // target text.
    if (S_ISLNK(own.st_mode)) {
        std::string target;
        if (!FileUtil::isSybolicLinkPath(item, &target)) {
            failed(platform::posixError(EIO, item));
            return false;
        }
        return createSymblink(item, staged, target);
    }
    // A regular file is copied right here on the calling thread, not on the queue.
    if (S_ISREG(own.st_mode))
        return createFile(item, staged);
    // Anything else, such as a fifo, socket or device, fails the whole copy.
    failed(platform::Error(platform::PosixErrorDomain, EINVAL, item + ": not a file, a folder or a link"));
    return false;
}

void FilePropertyCopyURLS::startURL(const std::string& folder, const std::string& relativePath, int priority)
{
    // After a stop, no new operation is queued.
    if (isStopped())
        return;
    auto operation = std::make_shared<FilePropertyCopyURLSOperaion>(folder, relativePath, *this);
    operation->setQueuePriority(priority);
    FilePropertyBase::queue().addOperation(std::move(operation));
}

bool FilePropertyCopyURLS::createFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0) {
        failed(platform::posixError(errno, path));
        return false;
    }
    return true;
}

bool FilePropertyCopyURLS::createFile(const std::string& sourcePath, const std::string& destPath)
{
    // The stop check lets a running file copy end within a chunk once anything stops this tree.
    FilePropertyCopyFile copy(sourcePath, destPath, false, false, progressDelegate_);
    copy.setStopCheck([this] { return isStopped(); });
    if (copy.execute())
        return true;
    // A copy stopped by this tree's own stop has nothing more to say.
    if (copy.lastError())
        failed(*copy.lastError());
    return false;
}

bool FilePropertyCopyURLS::createSymblink(const std::string&, const std::string& destPath,
                                          const std::string& targetPath)
{
    // The target text is stored unchanged, so a relative target resolves from the link's new
    // place.
    if (::symlink(targetPath.c_str(), destPath.c_str()) != 0) {
        failed(platform::posixError(errno, destPath));
        return false;
    }
    return true;
}

bool FilePropertyCopyURLS::moveIn(const std::string& staged)
{
    struct stat st {};
    // lstat() is used, so a staged link to a folder is named like a file.
    const bool isFolder = ::lstat(staged.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const std::string name = FileUtil::getFileName(staged);
    // The free name is looked up, then taken by a rename that never
    // replaces: when someone else took it in between, look again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string target =
            isFolder ? FileUtil::getCreateFolderName(desFolder_, name)
                     : FileUtil::getCreateFileName(desFolder_, FileUtil::getFileNameNoExtension(name),
                                                   FileUtil::getFileExtension(name));
        // A failure with EEXIST means the free name was taken after the lookup; the loop then
        // looks again.
        std::optional<platform::Error> error = FileUtil::moveItem(staged, target);
        if (!error) {
            copiedPaths_.push_back(target);
            return true;
        }
        // Any other error stops the copy at once.
        if (error->code() != EEXIST) {
            failed(std::move(*error));
            return false;
        }
    }
    // After 1000 names that were all taken, the move fails with EEXIST.
    failed(platform::posixError(EEXIST, desFolder_ + "/" + name));
    return false;
}

void FilePropertyCopyURLS::removeTempFile()
{
    // An empty name means no staging folder exists; clearing the name makes later calls do
    // nothing.
    if (!tempFolder_.empty())
        (void)FileUtil::deleteFile(tempFolder_);
    tempFolder_.clear();
}
