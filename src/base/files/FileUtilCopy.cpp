#include "base/files/FileUtil.h"

#include "base/text/PercentCoding.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/OperationQueue.h"
#include "platform/PathString.h"
#include "platform/StandardPaths.h"
#include "platform/Thread.h"
#include "platform/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;

namespace FileUtil {

namespace {

constexpr size_t CopyChunk = 1 << 20;

// Copies `in` to `out` from their current offsets in chunks, reporting each
// chunk. Stops quietly when the current thread is cancelled.
bool copyBytes(int in, int out, IActionProgress* delegate)
{
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return false;
    const uint64_t total = static_cast<uint64_t>(st.st_size);
    std::unique_ptr<char[]> buffer(new char[CopyChunk]);
    uint64_t done = 0;
    while (done < total && !platform::Thread::current().isCancelled()) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(CopyChunk, total - done));
        const auto got = platform::readSome(in, buffer.get(), want);
        if (!got)
            return false;
        if (*got == 0)
            break; // the file shrank while we copied
        if (!platform::writeAll(out, buffer.get(), *got))
            return false;
        if (delegate)
            delegate->progressFinished(*got);
        done += *got;
    }
    return true;
}

std::function<void(const std::string&)>& movedFileWrittenCall()
{
    static std::function<void(const std::string&)> call;
    return call;
}

// Dates and mode go through the descriptor of what was made: another user
// who may rename in the destination can put a link under its name, but
// not in place of the open file.
void copyTimesAndMode(int fd, const struct stat& st, mode_t mode)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(fd, times);
    (void)::fchmod(fd, mode);
}

// One side of a copy: an item by its name in a folder held open, and its
// path for messages.
struct Place {
    int folderFd;
    std::string name;
    std::string shown;

    Place child(const std::string& childName, int childFolderFd) const
    {
        return {childFolderFd, childName, platform::appendingPathComponent(shown, childName)};
    }
};

// Copies a tree for a move across file systems: nothing existing is
// replaced, and modes, dates and links come along. Everything is read only
// while it is what was listed and made beneath the destination's held
// folder; `made` tells whether the item at `to` is one this call made.
std::optional<platform::Error> copyTreeExactly(const Place& from, const Place& to, bool& made)
{
    made = false;
    struct stat st {};
    if (!platform::listedStatus(from.folderFd, from.name, st))
        return platform::posixError(errno, from.shown);
    if (S_ISLNK(st.st_mode)) {
        const std::optional<std::string> target = platform::readLinkBeneath(from.folderFd, from.name);
        if (!target)
            return platform::heldError(errno == EINVAL ? platform::ChangedMeanwhile : errno, from.shown);
        if (::symlinkat(target->c_str(), to.folderFd, to.name.c_str()) != 0)
            return platform::posixError(errno, to.shown);
        made = true;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::utimensat(to.folderFd, to.name.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        const platform::UniqueFd in = platform::openListed(from.folderFd, from.name, st);
        if (!in)
            return platform::heldError(errno, from.shown);
        if (::mkdirat(to.folderFd, to.name.c_str(), 0700) != 0)
            return platform::posixError(errno, to.shown);
        made = true;
        // The folder just made, not one put under its name since.
        const platform::UniqueFd out = platform::openBeneath(to.folderFd, to.name, O_RDONLY | O_DIRECTORY);
        struct stat own {};
        if (!out || ::fstat(out.get(), &own) != 0 || own.st_uid != ::geteuid())
            return platform::heldError(out ? platform::ChangedMeanwhile : errno, to.shown);
        const auto names = platform::folderEntryNames(in.get());
        if (!names)
            return platform::posixError(errno, from.shown);
        for (const std::string& name : *names) {
            bool childMade = false;
            if (auto error = copyTreeExactly(from.child(name, in.get()), to.child(name, out.get()), childMade))
                return error;
        }
        copyTimesAndMode(out.get(), st, platform::folderModeKeepingGroup(st.st_mode & 07777, own.st_mode));
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode))
        return platform::posixError(ENOTSUP, from.shown); // devices, sockets, pipes
    const platform::UniqueFd in = platform::openListed(from.folderFd, from.name, st);
    if (!in)
        return platform::heldError(errno, from.shown);
    platform::UniqueFd out(
        ::openat(to.folderFd, to.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out)
        return platform::posixError(errno, to.shown);
    made = true;
    const bool ok = copyBytes(in.get(), out.get(), nullptr) && !platform::Thread::current().isCancelled();
    if (ok) {
        if (movedFileWrittenCall())
            movedFileWrittenCall()(to.shown);
        copyTimesAndMode(out.get(), st, st.st_mode & 07777);
    }
    if (::close(out.release()) != 0 || !ok)
        return platform::posixError(ok ? errno : EIO, to.shown);
    return std::nullopt;
}

// "%2F"-free percent-encoding of a path for a .trashinfo record.
std::string encodeTrashPath(const std::string& path)
{
    static const PercentCoding::ByteSet kept = PercentCoding::alphanumericsAnd("/-_.~");
    return PercentCoding::encode(path, kept);
}

std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

} // namespace

namespace {

// copyFile from the source open as `in`: the destination is made beneath
// its folder, opened once, and written through the descriptor that made it.
bool copyFileTo(int in, const std::string& destination, bool isOverWrite, IActionProgress* delegate)
{
    const auto parent = platform::HeldFolder::parentOf(destination);
    if (!parent)
        return false;
    const int folder = parent->first.fd();
    const char* name = parent->second.c_str();
    struct stat source {}, there {};
    if (::fstat(in, &source) != 0)
        return false;
    const bool present = ::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && source.st_dev == there.st_dev && source.st_ino == there.st_ino)
        return false; // removing the destination would delete the source
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (isOverWrite) {
        // What is there goes, never followed; what cannot go, or comes in
        // its place meanwhile, is not written into.
        if (present)
            (void)platform::removeTreeAt(folder, name);
        flags |= O_EXCL;
    }
    platform::UniqueFd out(::openat(folder, name, flags, 0666));
    if (!out)
        return false;
    ::lseek(out.get(), 0, SEEK_END);
    const bool ok = copyBytes(in, out.get(), delegate);
    return ::close(out.release()) == 0 && ok;
}

} // namespace

bool copyFile(const std::string& source, const std::string& destination, bool isOverWrite, bool /*isAppend*/,
              IActionProgress* delegate)
{
    // The caller's source, opened once before anything is done to the
    // destination: one that cannot be read leaves it as it was.
    const platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    return in && copyFileTo(in.get(), destination, isOverWrite, delegate);
}

namespace {

// Copies what the folder open as `from` holds into the folder open as `to`:
// each entry read only while it is what the listing saw, links copied as
// links, and nothing reached by a path that could have been swapped. The
// folder `top` copies into is never copied into itself, wherever it is met.
bool copyFolderContents(int from, int to, const struct stat& top, IActionProgress* delegate)
{
    const auto names = platform::folderEntryNames(from);
    if (!names)
        return true; // an unreadable folder is left empty, as it was skipped before
    bool ok = true;
    for (const std::string& name : *names) {
        if (platform::Thread::current().isCancelled())
            return ok;
        struct stat st {};
        if (!platform::listedStatus(from, name, st)) {
            ok = false;
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            const std::optional<std::string> target = platform::readLinkBeneath(from, name);
            ok = target && platform::removeTreeAt(to, name.c_str())
                 && ::symlinkat(target->c_str(), to, name.c_str()) == 0 && ok;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == top.st_dev && st.st_ino == top.st_ino) {
                ok = false; // a copy into itself would never end
                continue;
            }
            const platform::UniqueFd in = platform::openListed(from, name, st);
            if (!in)
                continue; // as the listing skipped folders it could not enter
            if (::mkdirat(to, name.c_str(), 0777) != 0 && errno != EEXIST) {
                ok = false;
                continue;
            }
            const platform::UniqueFd out = platform::openBeneath(to, name, O_RDONLY | O_DIRECTORY);
            ok = out && copyFolderContents(in.get(), out.get(), top, delegate) && ok;
            continue;
        }
        // The file that was listed, or nothing: a link put in its place is
        // never read through.
        const platform::UniqueFd in = platform::openListed(from, name, st);
        if (!in || !platform::removeTreeAt(to, name.c_str())) {
            ok = false;
            continue;
        }
        const platform::UniqueFd out(
            ::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        ok = out && copyBytes(in.get(), out.get(), delegate) && ok;
    }
    return ok;
}

} // namespace

bool copyItem(const std::string& source, const std::string& destination, IActionProgress* delegate)
{
    // The caller's source, opened once: what opened tells a file from a
    // folder, and a folder's tree is reached from this descriptor.
    const platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in || ::fstat(in.get(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return copyFileTo(in.get(), destination, true, delegate);
    // A folder copied into itself would never end: refused before anything
    // is made, by where the opened source is and the destination would be.
    const std::optional<std::string> from = platform::openedPath(in.get());
    if (!from)
        return false;
    std::error_code ec;
    const auto rel = fs::weakly_canonical(destination, ec).lexically_relative(*from);
    if (!rel.empty() && *rel.begin() != "..")
        return false;
    // The destination is made and held in one walk; everything below both
    // folders is reached from the two descriptors.
    const auto target = platform::HeldFolder::make(destination);
    struct stat top {};
    return target && ::fstat(target->fd(), &top) == 0 && copyFolderContents(in.get(), target->fd(), top, delegate);
}

namespace {

// A rename that never replaces; a file system that cannot promise that is
// looked at first, then renamed. 0 or the errno of the failure.
int renameNoReplace(int fromFd, const char* from, int toFd, const char* to)
{
    if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    if (::fstatat(toFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromFd, from, toFd, to) == 0 ? 0 : errno;
}

} // namespace

int renameAt(int fromFd, const std::string& from, int toFd, const std::string& to)
{
    const int err = renameNoReplace(fromFd, from.c_str(), toFd, to.c_str());
    if (err != EACCES)
        return err;
    // Moving a folder to another parent rewrites its "..", for which the
    // kernel asks write permission on the folder itself: a read-only folder
    // (0555, as archives and copies keep them) would refuse to leave its
    // staging folder. The permission is lent for the move and taken back,
    // through the folder's descriptor, which follows it wherever it went:
    // what holds either name afterwards is never touched.
    const platform::UniqueFd folder(::openat(fromFd, from.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0 || (st.st_mode & S_IWUSR) || st.st_uid != ::geteuid())
        return err;
    const std::string held = platform::heldPath(folder.get());
    const mode_t mode = st.st_mode & 07777;
    if (::chmod(held.c_str(), mode | S_IWUSR) != 0)
        return err;
    const int moved = renameNoReplace(fromFd, from.c_str(), toFd, to.c_str());
    (void)::chmod(held.c_str(), mode);
    return moved;
}

void setMovedFileWritten(std::function<void(const std::string&)> call)
{
    movedFileWrittenCall() = std::move(call);
}

std::optional<platform::Error> moveItem(const std::string& source, const std::string& destination)
{
    const platform::HeldLocation from = platform::heldLocation(source);
    const platform::HeldLocation to = platform::heldLocation(destination);
    const int err = renameAt(from.folderFd, from.name, to.folderFd, to.name);
    if (err == 0)
        return std::nullopt;
    if (err != EXDEV)
        return platform::posixError(err, source);
    // Both folders are opened once; the copy and the removals happen
    // beneath them only.
    auto fromFolder = platform::HeldFolder::parentOf(source);
    if (!fromFolder)
        return platform::posixError(errno, source);
    auto toFolder = platform::HeldFolder::parentOf(destination);
    if (!toFolder)
        return platform::posixError(errno, destination);
    const int fromFd = fromFolder->first.fd();
    const int toFd = toFolder->first.fd();
    const std::string& fromName = fromFolder->second;
    const std::string& toName = toFolder->second;
    bool made = false;
    if (auto error = copyTreeExactly({fromFd, fromName, source}, {toFd, toName, destination}, made)) {
        // Only what this copy made goes; what was there before stays.
        if (made)
            (void)platform::removeTreeAt(toFd, toName.c_str());
        return error;
    }
    if (!platform::removeTreeAt(fromFd, fromName.c_str()))
        return platform::posixError(errno, source);
    return std::nullopt;
}

std::optional<platform::Error> deleteFile(const std::string& path)
{
    // The item's folder is opened once and the item removed beneath it:
    // a folder on the way swapped for a link cannot take the removal
    // anywhere else. Nothing there, or no folder to hold it, is nothing
    // to remove.
    if (path.empty())
        return std::nullopt;
    const auto parent = platform::HeldFolder::parentOf(path);
    if (!parent)
        return std::nullopt;
    if (!platform::removeTreeAt(parent->first.fd(), parent->second.c_str()))
        return platform::posixError(errno, path);
    return std::nullopt;
}

namespace {

// Deletions handed off the caller's thread. The queue lives until the
// process ends and finishes every deletion before it goes, so none is cut
// off half done at exit.
class BackgroundDeletions {
public:
    ~BackgroundDeletions() { queue_.waitUntilAllOperationsAreFinished(); }

    void add(std::function<void()> deletion)
    {
        try {
            queue_.addOperation(deletion);
        } catch (const std::system_error&) {
            deletion(); // no thread to be had: the caller waits for it instead
        }
    }

private:
    platform::OperationQueue queue_;
};

BackgroundDeletions& backgroundDeletions()
{
    static BackgroundDeletions deletions;
    return deletions;
}

} // namespace

void deleteFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        deleteFile(path);
}

void deleteFileInThread(const std::string& path)
{
    backgroundDeletions().add([path] { deleteFile(path); });
}

void deleteSubFilesInThread(const std::string& folder)
{
    std::vector<std::string> paths = subpathsFullPathAtPath(folder);
    backgroundDeletions().add([paths = std::move(paths)] { deleteFiles(paths); });
}

bool deleteFileToTrash(const std::string& path)
{
    const auto trash = platform::trashDirectory();
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (!trash || ec || !absolute.has_filename())
        return false;
    // The item's folder is opened once, and the item looked at and moved
    // beneath it; the trash's two folders are made and held the same way.
    const auto item = platform::HeldFolder::parentOf(absolute.string());
    struct stat st {};
    if (!item || !platform::listedStatus(item->first.fd(), item->second, st))
        return false;
    const auto files = platform::HeldFolder::make(*trash + "/files");
    const auto info = platform::HeldFolder::make(*trash + "/info");
    if (!files || !info)
        return false;
    const std::string moved = platform::appendingPathComponent(platform::heldPath(item->first.fd()), item->second);
    const std::string name = absolute.filename().string();
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = n == 1 ? name : name + " " + std::to_string(n);
        // Claiming the .trashinfo name first makes two deletions of equal
        // names pick different slots.
        const std::string infoName = candidate + ".trashinfo";
        platform::UniqueFd fd(
            ::openat(info->fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno == EEXIST)
            continue;
        if (!fd)
            return false;
        struct stat taken {};
        if (::fstatat(files->fd(), candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            fd.reset();
            ::unlinkat(info->fd(), infoName.c_str(), 0);
            continue;
        }
        const std::string record =
            "[Trash Info]\nPath=" + encodeTrashPath(absolute.string()) + "\nDeletionDate=" + localTimeText() + "\n";
        const bool written = platform::writeAll(fd.get(), record.data(), record.size());
        if (::close(fd.release()) != 0 || !written
            || moveItem(moved, platform::appendingPathComponent(platform::heldPath(files->fd()), candidate))) {
            ::unlinkat(info->fd(), infoName.c_str(), 0);
            return false;
        }
        return true;
    }
    return false;
}

} // namespace FileUtil
