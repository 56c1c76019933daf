/*
 * Rebuilds the given items in a staging folder inside the destination, then renames each into the
 * destination under a free name. execute() first refuses a missing destination or one inside a
 * given folder, then stages each item in slot folder "<slot>/<name>" of the work folder: a folder
 * is handed to a queue operation through startURL, while a given link or regular file is made
 * right there on the calling thread. Once the queue is idle, folder modes are applied in the
 * staging folder and the items are moved in. Failures from every thread gather in failures_ under
 * errorMutex_, which also guards folderModes_, since queue operations report both.
 */
#include "base/files/FilePropertyCopyURLS.h"

#include "base/files/FilePropertyCopyFile.h"
#include "base/files/FilePropertyCopyURLSOperaion.h"
#include "base/files/FileUtil.h"
#include "platform/FileSystem.h"
#include "platform/PathString.h"
#include "platform/StandardPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Set on the base queue by both constructors as its limit of operations running at once.
constexpr int CopyQueueWidth = 4;

// Resolves every link and dot; nothing when the path is missing or cannot be resolved. The buffer
// is PATH_MAX long, as realpath requires.
std::optional<std::string> realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

// The item's own name, as the copy is to be called: "a/b/" names "b".
std::string itemName(std::string path)
{
    // A lone "/" is kept whole. Example: "a/b//" becomes "a/b", named "b"; a name of "." or ".."
    // is replaced by the last component of the resolved path, so "." inside /home/x gives "x".
    // When resolving fails, the name stays as it was.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string name = FileUtil::getFileName(path);
    if (name.empty() || name == "." || name == "..") {
        if (auto resolved = realPath(path))
            name = FileUtil::getFileName(*resolved);
    }
    return name;
}

// A copier's error names the file where it was written, in the staging
// folder; the user knows the file by the item it copies.
platform::Error namingSource(const platform::Error& error, const std::string& staged, const std::string& source)
{
    // Only a text starting with the staged path is rewritten. Example: staged "W/0/a.txt", text
    // "W/0/a.txt: no space" and source "/src/a.txt" give "/src/a.txt: no space". The domain and
    // code are kept; any other error passes unchanged.
    const std::string& text = error.localizedDescription();
    if (!text.starts_with(staged))
        return error;
    return platform::Error(error.domain(), error.code(), source + text.substr(staged.size()));
}

// An item in the staging folder, seen from the work folder's descriptor.
bool stagedStatus(const std::string& staged, struct stat& st)
{
    // The link itself is described, not its target; false when nothing is there, which execute()
    // takes as an item that left nothing staged.
    const platform::HeldLocation at = platform::heldLocation(staged);
    return ::fstatat(at.folderFd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// The paths are kept by the base, which hands them back through URLs().
FilePropertyCopyURLS::FilePropertyCopyURLS(std::string path, std::string desFolder, IActionProgress* delegate)
    : FilePropertyBase(std::move(path)), desFolder_(std::move(desFolder)), progressDelegate_(delegate)
{
    FilePropertyBase::queue().setMaxConcurrentOperationCount(CopyQueueWidth);
}

FilePropertyCopyURLS::FilePropertyCopyURLS(std::vector<std::string> paths, std::string desFolder,
                                           IActionProgress* delegate)
    : FilePropertyBase(std::move(paths)), desFolder_(std::move(desFolder)), progressDelegate_(delegate)
{
    FilePropertyBase::queue().setMaxConcurrentOperationCount(CopyQueueWidth);
}

// Order matters: the cancel lets running operations see isStopped() and end, the wait ensures none
// still writes into the staging folder, and only then is that folder released.
FilePropertyCopyURLS::~FilePropertyCopyURLS()
{
    cancel();
    FilePropertyBase::queue().waitUntilAllOperationsAreFinished();
    removeTempFile();
}

bool FilePropertyCopyURLS::executeWithFileURL(const std::string& path, const std::string& desFolder,
                                              IActionProgress* delegate)
{
    // The temporary takes its failures with it, so the caller learns only the result.
    return FilePropertyCopyURLS(path, desFolder, delegate).execute();
}

bool FilePropertyCopyURLS::executeWithURLs(const std::vector<std::string>& paths, const std::string& desFolder,
                                           IActionProgress* delegate)
{
    return FilePropertyCopyURLS(paths, desFolder, delegate).execute();
}

std::vector<platform::Error> FilePropertyCopyURLS::failures() const
{
    // A copy taken under the lock, since queue operations may add failures meanwhile.
    std::lock_guard lock(errorMutex_);
    return failures_;
}

std::optional<platform::Error> FilePropertyCopyURLS::lastError() const
{
    // One failure is returned as it is. Example with two: "b: x" and "a: y" sort to "a: y\nb: x",
    // with the domain and code of "a: y".
    std::vector<platform::Error> all = failures();
    if (all.empty())
        return std::nullopt;
    if (all.size() == 1)
        return all.front();
    std::sort(all.begin(), all.end(), [](const platform::Error& a, const platform::Error& b) {
        return a.localizedDescription() < b.localizedDescription();
    });
    std::string text;
    for (const platform::Error& error : all)
        text += (text.empty() ? "" : "\n") + error.localizedDescription();
    return platform::Error(all.front().domain(), all.front().code(), text);
}

void FilePropertyCopyURLS::failed(platform::Error error)
{
    // Called from queue threads as well as from execute().
    std::lock_guard lock(errorMutex_);
    failures_.push_back(std::move(error));
}

bool FilePropertyCopyURLS::isStopped() const
{
    // Before execute() sets caller_, only the base's own cancel counts.
    return FilePropertyBase::isCancelled() || (caller_ && caller_->isCancelled());
}

bool FilePropertyCopyURLS::isStagingFolder(dev_t device, ino_t inode) const
{
    // Zero until createStagingFolder() succeeds; then the identity fstat gave for the folder held
    // by staging_.
    return device == stagingDevice_ && inode == stagingInode_;
}

std::string FilePropertyCopyURLS::fullPath(const std::string& path, size_t slot) const
{
    // Example: work folder "W", slot 2 and path "/x/docs/" give "W/2/docs".
    return platform::appendingPathComponent(platform::appendingPathComponent(tempFolder_, std::to_string(slot)), itemName(path));
}

bool FilePropertyCopyURLS::execute()
{
    // Everything from a previous run is reset, so one object can execute again.
    caller_ = &platform::Thread::current();
    copiedPaths_.clear();
    staged_.clear();
    {
        std::lock_guard lock(errorMutex_);
        failures_.clear();
        folderModes_.clear();
    }
    const std::vector<std::string> items = URLs();
    // Either refusal leaves a single failure and nothing staged.
    if (!refuseDestinationInsideItems(items) || !createStagingFolder())
        return false;
    // The slot is the item's index. A stop ends the loop early, so staged_ can be shorter than
    // items, and the move loop below counts staged_ only.
    for (size_t slot = 0; slot < items.size() && !isStopped(); ++slot)
        stageItem(items[slot], slot);
    // Folder copies run on the queue; none may still be writing when moves begin.
    FilePropertyBase::queue().waitUntilAllOperationsAreFinished();
    // Every copy has ended before the first move: a cancel anywhere means
    // nothing reaches the destination.
    if (isStopped()) {
        removeTempFile();
        std::lock_guard lock(errorMutex_);
        // So lastError() reports nothing after a cancel.
        failures_.clear();
        return false;
    }
    // The folders get their modes while they are still in the staging
    // folder, which no one else may enter: once moved in, another user who
    // may rename in the destination could put anything under their names.
    applyFolderModes(items);
    for (size_t slot = 0; slot < staged_.size(); ++slot) {
        // An item that failed as a whole left nothing to move.
        struct stat st {};
        if (!stagedStatus(staged_[slot], st))
            continue;
        // afterArrival_ runs only for an item that was actually moved in.
        if (auto target = moveIn(slot, items[slot]); target && afterArrival_)
            afterArrival_(*target);
    }
    // The staging folder goes even when some items failed; a failure from a move or a folder mode
    // also makes the result false.
    removeTempFile();
    return failures().empty();
}

bool FilePropertyCopyURLS::refuseDestinationInsideItems(const std::vector<std::string>& items)
{
    struct stat st {};
    // stat follows links, so a link to a folder is accepted as the destination.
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
        // An item that is not there fails alone, later.
        if (::lstat(item.c_str(), &st) != 0)
            continue;
        const std::optional<std::string> resolved = realPath(item);
        // Only a folder, or a link to one, can contain the destination. Both sides are resolved
        // paths: destination "/a/b/c" and item "/a/b" are refused, and so is an item that is the
        // destination itself.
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
    // On failure errno is whatever the failing call left.
    staging_ = platform::makeStagingDirectory(desFolder_);
    struct stat st {};
    if (!staging_ || ::fstat(staging_->folderFd(), &st) != 0) {
        failed(platform::posixError(errno, desFolder_));
        staging_.reset();
        return false;
    }
    // Everything is copied beneath the work folder held open, whatever
    // holds its name meanwhile.
    tempFolder_ = staging_->heldWork();
    // Kept for isStagingFolder(), which queue operations ask.
    stagingDevice_ = st.st_dev;
    stagingInode_ = st.st_ino;
    return true;
}

void FilePropertyCopyURLS::stageItem(const std::string& item, size_t slot)
{
    const std::string staged = fullPath(item, slot);
    // Recorded before anything can fail, so staged_[slot] always belongs to items[slot].
    staged_.push_back(staged);
    // A slot per item: two items of one name both arrive.
    const std::string slotFolder = platform::appendingPathComponent(tempFolder_, std::to_string(slot));
    const platform::HeldLocation slotAt = platform::heldLocation(slotFolder);
    // 0700 keeps the slot private while it is filled.
    if (::mkdirat(slotAt.folderFd, slotAt.name.c_str(), 0700) != 0) {
        failed(platform::posixError(errno, item));
        return;
    }
    // The item's folder, the user's choice, is opened once: the item is
    // looked at and opened beneath it.
    auto parent = platform::HeldFolder::parentOf(item);
    struct stat own {};
    // The item's own status, a link not followed, as the listing saw it; openListed later opens
    // only what matches it.
    if (!parent || !platform::listedStatus(parent->first.fd(), parent->second, own)) {
        failed(platform::posixError(errno, item));
        return;
    }
    const int folderFd = parent->first.fd();
    const std::string& name = parent->second;
    struct stat followed {};
    platform::UniqueFd folder;
    if (S_ISDIR(own.st_mode)) {
        folder = platform::openListed(folderFd, name, own);
        followed = own;
    } else if (S_ISLNK(own.st_mode) && ::fstatat(folderFd, name.c_str(), &followed, 0) == 0
               && S_ISDIR(followed.st_mode)) {
        // A given link to a folder is the user's way to name that folder:
        // followed, and the folder it led to checked when opened.
        folder.reset(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat opened {};
        // Opened through the link, then compared with what fstatat saw: any other folder counts as
        // changed meanwhile.
        if (folder && (::fstat(folder.get(), &opened) != 0 || opened.st_dev != followed.st_dev
                       || opened.st_ino != followed.st_ino)) {
            folder.reset();
            errno = platform::ChangedMeanwhile;
        }
    }
    // A regular file leaves followed zeroed, and a link to a non-folder leaves its target's type,
    // so neither enters here.
    if (S_ISDIR(followed.st_mode)) {
        if (!folder) {
            failed(platform::heldError(errno, item));
            return;
        }
        auto top = std::make_shared<const platform::HeldFolder>(std::move(folder), item);
        // The open top folder is shared with every operation started beneath it; the path is
        // relative to the work folder, e.g. "0/docs", at priority 0.
        startURL({std::move(top), std::string(), followed, item},
                 platform::appendingPathComponent(std::to_string(slot), itemName(item)), 0);
        return;
    }
    if (S_ISLNK(own.st_mode)) {
        const std::optional<std::string> target = platform::readLinkBeneath(folderFd, name);
        if (!target)
            failed(platform::heldError(errno == EINVAL ? platform::ChangedMeanwhile : errno, item));
        else
            (void)createSymblink(item, staged, *target);
        return;
    }
    if (S_ISREG(own.st_mode)) {
        // The hook runs after the listing and before the open, so a test can swap the file in
        // between.
        willOpen(item);
        platform::UniqueFd file = platform::openListed(folderFd, name, own);
        if (!file)
            failed(platform::heldError(errno, item));
        else
            (void)createFile(item, std::move(file), staged);
        return;
    }
    // Pipes, sockets and devices fail alone; other items still go on.
    failed(platform::Error(platform::PosixErrorDomain, EINVAL, item + ": not a file, a folder or a link"));
}

void FilePropertyCopyURLS::startURL(CopySource folder, const std::string& relativePath, int priority)
{
    // No new work is queued once the copy is stopped.
    if (isStopped())
        return;
    auto operation = std::make_shared<FilePropertyCopyURLSOperaion>(std::move(folder), relativePath, *this);
    operation->setQueuePriority(priority);
    FilePropertyBase::queue().addOperation(std::move(operation));
}

void FilePropertyCopyURLS::willOpen(const std::string& sourcePath)
{
    if (beforeOpen_)
        beforeOpen_(sourcePath);
}

bool FilePropertyCopyURLS::createFolder(const std::string& sourcePath, const std::string& destPath)
{
    // Open to us while it is filled; its own bits come at the end.
    const platform::HeldLocation at = platform::heldLocation(destPath);
    if (::mkdirat(at.folderFd, at.name.c_str(), 0700) != 0) {
        failed(platform::posixError(errno, sourcePath));
        return false;
    }
    return true;
}

void FilePropertyCopyURLS::setFolderMode(const std::string& destPath, mode_t mode)
{
    std::lock_guard lock(errorMutex_);
    // Example: mode 040755 under umask 022 keeps 0755; 0777 under umask 027 gives 0750. A second
    // call for one path replaces the first.
    folderModes_[destPath] = mode & 0777 & ~platform::fileCreationMask();
}

bool FilePropertyCopyURLS::createFile(const std::string& sourcePath, platform::UniqueFd source,
                                      const std::string& destPath)
{
    // Not overwriting: the staged path must be new, so anything already there fails the file.
    FilePropertyCopyFile copy(sourcePath, destPath, false, false, progressDelegate_);
    copy.setSource(std::move(source));
    // The file copy stops, within a chunk, whenever this tree is stopped.
    copy.setStopCheck([this] { return isStopped(); });
    if (copy.execute())
        return true;
    // A copy stopped by this tree's own stop has nothing more to say.
    if (copy.lastError())
        failed(namingSource(*copy.lastError(), destPath, sourcePath));
    return false;
}

bool FilePropertyCopyURLS::createSymblink(const std::string& sourcePath, const std::string& destPath,
                                          const std::string& targetPath)
{
    const platform::HeldLocation at = platform::heldLocation(destPath);
    // The target text is copied verbatim, so a relative target stays relative to the link's new
    // place.
    if (::symlinkat(targetPath.c_str(), at.folderFd, at.name.c_str()) != 0) {
        failed(platform::posixError(errno, sourcePath));
        return false;
    }
    return true;
}

std::optional<std::string> FilePropertyCopyURLS::moveIn(size_t slot, const std::string& item)
{
    const std::string& staged = staged_[slot];
    struct stat st {};
    const bool isFolder = stagedStatus(staged, st) && S_ISDIR(st.st_mode);
    const std::string name = FileUtil::getFileName(staged);
    // Relative to the work folder's descriptor, as renameAt below reads it.
    const std::string from = platform::appendingPathComponent(std::to_string(slot), name);
    // The destination opened once, when the staging folder was made in it.
    const int destination = staging_->parentFd();
    const std::string held = platform::heldPath(destination);
    // The free name is looked up, then taken by a rename that never
    // replaces: when someone else took it in between, look again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // A folder and a file are given free names differently, the file's keeping its extension
        // apart.
        const std::string free =
            isFolder ? FileUtil::getCreateFolderName(held, name)
                     : FileUtil::getCreateFileName(held, FileUtil::getFileNameNoExtension(name),
                                                   FileUtil::getFileExtension(name));
        const std::string taken(platform::lastPathComponent(free));
        // Gives 0 or an error number; EEXIST means the free name was taken after the lookup, so
        // another is sought, up to 1000 times.
        const int err = FileUtil::renameAt(staging_->workFd(), from, destination, taken);
        if (err == 0) {
            // Reported beneath desFolder_ as the caller named it, not the held path.
            copiedPaths_.push_back(platform::appendingPathComponent(desFolder_, taken));
            return copiedPaths_.back();
        }
        if (err != EEXIST) {
            failed(platform::posixError(err, item));
            return std::nullopt;
        }
    }
    failed(platform::posixError(EEXIST, item));
    return std::nullopt;
}

void FilePropertyCopyURLS::applyFolderModes(const std::vector<std::string>& items)
{
    std::map<std::string, mode_t> modes;
    {
        std::lock_guard lock(errorMutex_);
        // The swap leaves folderModes_ empty, ready for the next run.
        modes.swap(folderModes_);
    }
    // A folder's path sorts after its parent's: backwards, children first.
    for (auto it = modes.rbegin(); it != modes.rend(); ++it) {
        const platform::HeldLocation at = platform::heldLocation(it->first);
        if (platform::changeFolderMode(at.folderFd, at.name, it->second))
            continue;
        platform::Error error = platform::posixError(errno, it->first);
        for (size_t slot = 0; slot < staged_.size(); ++slot)
            error = namingSource(error, staged_[slot], items[slot]);
        failed(std::move(error));
    }
}

void FilePropertyCopyURLS::removeTempFile()
{
    // Handing the staging folder back to platform::StagingDirectory; tempFolder() then reports
    // nothing.
    staging_.reset();
    tempFolder_.clear();
}
