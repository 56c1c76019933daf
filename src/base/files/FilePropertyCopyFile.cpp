/*
 * Copies one regular file into a hidden temporary file beside the destination, then moves that
 * file into place, so nothing is put at the destination until every byte is written. execute()
 * runs once: it opens and sizes the source, refuses a copy onto itself and, unless overwriting,
 * onto any existing entry. A file of at most one chunk is copied on the calling thread. A larger
 * one is read by queued operations, which hand each chunk to onWriteBuffer, where chunks are
 * cached by offset and written strictly in file order. Any stop removes the temporary file.
 */
#include "base/files/FilePropertyCopyFile.h"

#include "base/files/FilePropertyBase.h"
#include "base/files/FilePropertyCopyFileOperation.h"
#include "base/files/FileUtil.h"
#include "base/text/StringUtil.h"
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

FilePropertyCopyFile::FilePropertyCopyFile(std::string sourcePath, std::string desPath, bool isOverWirte,
                                           bool isAppend, IActionProgress* delegate)
    : sourcePath_(std::move(sourcePath)), desPath_(std::move(desPath)), isOverWirte_(isOverWirte),
      isAppend_(isAppend), delegate_(delegate)
{
    // The cancel notification from any sender stops this copy just as cancel() does.
    queue_.setMaxConcurrentOperationCount(MaxReadsInFlight);
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        FilePropertyCancelNotification, nullptr, [this](const platform::Notification&) { cancel(); });
}

FilePropertyCopyFile::~FilePropertyCopyFile()
{
    // The observer goes first so that no notification cancels a dying object. Queued operations
    // were handed this object and the source descriptor, so they are waited for before the
    // temporary file is removed.
    platform::NotificationCenter::defaultCenter().removeObserver(observer_);
    cancel();
    queue_.waitUntilAllOperationsAreFinished();
    removeTempFile();
}

bool FilePropertyCopyFile::execute(const std::string& sourcePath, const std::string& desPath, bool isOverWrite,
                                   bool isAppend, IActionProgress* delegate)
{
    // The temporary object's destructor removes any leftover temporary file. The error it recorded
    // is not available afterwards.
    return FilePropertyCopyFile(sourcePath, desPath, isOverWrite, isAppend, delegate).execute();
}

bool FilePropertyCopyFile::execute()
{
    // A second call fails with EALREADY instead of running over the state the first one left.
    if (executed_) {
        fail(platform::posixError(EALREADY, sourcePath_));
        return false;
    }
    executed_ = true;
    // Kept so that isStopped() also sees the calling thread being cancelled.
    caller_ = &platform::Thread::current();
    if (!openSource() || !checkDestination() || !createTempFile())
        return false;
    // For example, a file of exactly ChunkSize bytes, or an empty one, is read here in one go,
    // while one byte more goes to the queue.
    const bool copied = totalSize_ <= ChunkSize ? copyOnThisThread() : copyOnQueue();
    // A copy that completed but was stopped meanwhile is still thrown away.
    if (!copied || isStopped()) {
        removeTempFile();
        return false;
    }
    return moveTempIntoPlace();
}

bool FilePropertyCopyFile::openSource()
{
    // A path given alone is the caller's choice, opened once. Non-blocking,
    // so a pipe given as the source cannot hang the open; the type check
    // below refuses it anyway.
    if (!sourceFd_)
        sourceFd_.reset(::open(sourcePath_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!sourceFd_ || ::fstat(sourceFd_.get(), &st) != 0) {
        fail(platform::posixError(errno, sourcePath_));
        return false;
    }
    // A folder reports EISDIR, and any other non-regular type reports EINVAL.
    if (!S_ISREG(st.st_mode)) {
        fail(platform::posixError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, sourcePath_));
        return false;
    }
    // Size and data come from this one descriptor: whatever the path names
    // later, the copy reads what it sized.
    totalSize_ = static_cast<uint64_t>(st.st_size);
    // Permission bits only: set-id and sticky bits never travel.
    mode_ = st.st_mode & 0777;
    return true;
}

bool FilePropertyCopyFile::checkDestination()
{
    struct stat source {};
    struct stat target {};
    // A destination beneath a held folder is reached from its descriptor.
    const platform::HeldLocation destination = platform::heldLocation(desPath_);
    // The destination is looked up through links, so a link pointing at the source is refused too.
    // When either lookup fails, this check is skipped.
    if (::fstat(sourceFd_.get(), &source) == 0 && ::fstatat(destination.folderFd, destination.name.c_str(), &target, 0) == 0
        && source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
        fail(platform::Error(platform::PosixErrorDomain, EINVAL, desPath_ + ": the file would be copied onto itself"));
        return false;
    }
    // The entry itself is examined, so without overwriting even a link that points nowhere counts
    // as taken.
    if (!isOverWirte_ &&
        ::fstatat(destination.folderFd, destination.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
        fail(platform::posixError(EEXIST, desPath_));
        return false;
    }
    return true;
}

bool FilePropertyCopyFile::createTempFile()
{
    const std::string folder = FileUtil::getFileDirectory(desPath_);
    // The temporary file sits in the destination's own folder, so the final move stays within one
    // folder. An empty folder part becomes ".".
    tempPath_ = (folder.empty() ? std::string(".") : folder) + "/." + StringUtil::stringWithUUID();
    // Exclusive and never through a link: the name is ours alone. open()
    // applies the umask to the mode.
    const platform::HeldLocation temp = platform::heldLocation(tempPath_);
    writeHandle_.reset(::openat(temp.folderFd, temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                mode_));
    // The failure is reported against the destination. The path is cleared so that nothing this
    // object did not create is unlinked later.
    if (!writeHandle_) {
        fail(platform::posixError(errno, desPath_));
        tempPath_.clear();
        return false;
    }
    return true;
}

bool FilePropertyCopyFile::copyOnThisThread()
{
    willReadChunk(0);
    if (isStopped())
        return false;
    // One buffer holds the whole file, at most ChunkSize bytes.
    std::vector<char> chunk(totalSize_);
    const std::optional<size_t> got = platform::readAllAt(sourceFd_.get(), chunk.data(), chunk.size(), 0);
    // A short read, meaning the file shrank after it was sized, is passed on as error 0.
    if (!got || *got != chunk.size()) {
        onReadFailed(0, got ? 0 : errno);
        return false;
    }
    // An empty file writes nothing, and the position check below still passes because 0 equals 0.
    if (!chunk.empty() && !onWriteBuffer(std::move(chunk), 0))
        return false;
    return !isStopped() && currentWritePosition() == totalSize_;
}

bool FilePropertyCopyFile::copyOnQueue()
{
    {
        // Held so that a read finishing early cannot run onWriteBuffer and queue its next read
        // from a currentReadPosition_ that this loop is still moving, which would queue one offset
        // twice.
        std::lock_guard lock(mutex_);
        // Reads are queued in file order at one priority, so the chunk the
        // writer needs next is never stuck behind later ones.
        for (uint64_t offset = 0; offset < totalSize_ && offset < ChunkSize * MaxReadsInFlight; offset += ChunkSize)
            createOperation(offset);
    }
    queue_.waitUntilAllOperationsAreFinished();
    // The copy is complete only when every byte reached the temporary file, because a failed or
    // cancelled read leaves the write position short.
    return !isStopped() && currentWritePosition() == totalSize_;
}

void FilePropertyCopyFile::createOperation(uint64_t startPosition)
{
    // Callers hold mutex_. This is the newest offset queued, and onWriteBuffer queues the next
    // read from it.
    currentReadPosition_ = startPosition;
    // For a file of 2.5 chunks, reads start at 0, ChunkSize and 2*ChunkSize, and the last is half
    // a chunk long.
    const size_t length = static_cast<size_t>(std::min(ChunkSize, totalSize_ - startPosition));
    // The operation gets the raw descriptor and this object, so the destructor waits for
    // operations before anything is closed.
    queue_.addOperation(std::make_shared<FilePropertyCopyFileOperation>(sourceFd_.get(), startPosition, length, *this));
}

bool FilePropertyCopyFile::onWriteBuffer(std::vector<char> chunk, uint64_t startPosition)
{
    uint64_t written = 0;
    bool mayFinish = true;
    {
        std::lock_guard lock(mutex_);
        // Chunks that arrive after a stop are dropped unwritten.
        if (isStopped())
            return true;
        // A chunk ahead of currentWritePosition_ waits in the cache. When the missing earlier
        // chunk arrives, this loop writes it and every cached chunk that follows in one pass.
        cacheDatas_[startPosition] = std::move(chunk);
        for (auto next = cacheDatas_.find(currentWritePosition_); next != cacheDatas_.end();
             next = cacheDatas_.find(currentWritePosition_)) {
            if (!platform::writeAll(writeHandle_.get(), next->second.data(), next->second.size())) {
                // A failed write stops the copy and discards every cached chunk.
                failLocked(platform::posixError(errno, desPath_));
                cacheDatas_.clear();
                return true;
            }
            currentWritePosition_ += next->second.size();
            written += next->second.size();
            cacheDatas_.erase(next);
        }
        // Each arriving chunk queues at most one further read. For example, with the first two
        // chunks of a three-chunk file queued, the first chunk back queues the read at
        // 2*ChunkSize, and later ones find 3*ChunkSize not below the size and queue nothing.
        if (currentReadPosition_ + ChunkSize < totalSize_)
            createOperation(currentReadPosition_ + ChunkSize);
        // False while MaxWaitingChunks or more chunks wait, meaning there is no room. It is true
        // otherwise, including after a stop or a failed write, which return early.
        mayFinish = cacheDatas_.size() < MaxWaitingChunks;
        // Writing shrank the cache, so threads in waitForRoom may go on.
        if (written > 0)
            room_.notify_all();
    }
    // Reported outside the lock, because a delegate calling a locked accessor would otherwise
    // deadlock on the non-recursive mutex.
    if (written > 0 && delegate_)
        delegate_->progressFinished(written);
    return mayFinish;
}

void FilePropertyCopyFile::waitForRoom()
{
    // Besides the timed wakeups, onWriteBuffer wakes this wait after writing, and so do cancel()
    // and failLocked().
    std::unique_lock lock(mutex_);
    // The stop check and the calling thread's flag notify nobody, so the
    // wait wakes now and then to look at them.
    while (cacheDatas_.size() >= MaxWaitingChunks && !isStopped())
        room_.wait_for(lock, std::chrono::milliseconds(20));
}

void FilePropertyCopyFile::onReadFailed(uint64_t startPosition, int err)
{
    // Error 0 stands for a short read: the file changed after it was sized.
    fail(err != 0 ? platform::posixError(err, sourcePath_)
                  : platform::Error(platform::PosixErrorDomain, EIO,
                                    sourcePath_ + ": the file changed while it was copied (short read at "
                                        + std::to_string(startPosition) + ")"));
}

bool FilePropertyCopyFile::isStopped() const
{
    // True once anything ends the copy: cancel(), a recorded failure, the calling thread's cancel
    // flag after execute() began, or the stop check.
    return cancelled_ || failed_ || (caller_ && caller_->isCancelled()) || (stopCheck_ && stopCheck_());
}

void FilePropertyCopyFile::cancel()
{
    cancelled_ = true;
    queue_.cancelAllOperations();
    // Notifying under the lock means a thread in waitForRoom either saw the flag already or is
    // waiting and wakes.
    std::lock_guard lock(mutex_);
    room_.notify_all();
}

void FilePropertyCopyFile::fail(platform::Error error)
{
    std::lock_guard lock(mutex_);
    failLocked(std::move(error));
}

void FilePropertyCopyFile::failLocked(platform::Error error)
{
    // Only the first error is kept, and later ones are dropped.
    if (!lastError_)
        lastError_ = std::move(error);
    failed_ = true;
    queue_.cancelAllOperations();
    room_.notify_all();
}

bool FilePropertyCopyFile::moveTempIntoPlace()
{
    // release() hands the descriptor over so that it is not closed twice. A failing close counts
    // as a failed copy.
    if (::close(writeHandle_.release()) != 0) {
        fail(platform::posixError(errno, desPath_));
        removeTempFile();
        return false;
    }
    if (isOverWirte_) {
        const platform::HeldLocation temp = platform::heldLocation(tempPath_);
        const platform::HeldLocation destination = platform::heldLocation(desPath_);
        // When overwriting, renameat replaces an existing destination in one step.
        if (::renameat(temp.folderFd, temp.name.c_str(), destination.folderFd, destination.name.c_str()) != 0) {
            fail(platform::posixError(errno, desPath_));
            removeTempFile();
            return false;
        }
    } else if (auto error = FileUtil::moveItem(tempPath_, desPath_)) {
        // moveItem answers an error, or nothing on success.
        fail(std::move(*error));
        removeTempFile();
        return false;
    }
    // Cleared so that the destructor's removeTempFile unlinks nothing.
    tempPath_.clear();
    return true;
}

void FilePropertyCopyFile::removeTempFile()
{
    // This may run again: after the first call there is neither a handle nor a path.
    writeHandle_.reset();
    if (!tempPath_.empty()) {
        const platform::HeldLocation temp = platform::heldLocation(tempPath_);
        ::unlinkat(temp.folderFd, temp.name.c_str(), 0);
    }
    tempPath_.clear();
}

uint64_t FilePropertyCopyFile::currentReadPosition() const
{
    // Locked because queued operations move these positions and the cache from other threads.
    std::lock_guard lock(mutex_);
    return currentReadPosition_;
}

uint64_t FilePropertyCopyFile::currentWritePosition() const
{
    std::lock_guard lock(mutex_);
    return currentWritePosition_;
}

size_t FilePropertyCopyFile::cacheDatas() const
{
    std::lock_guard lock(mutex_);
    return cacheDatas_.size();
}
