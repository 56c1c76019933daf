#include "platform/HeldFolder.h"

#include "platform/FileSystem.h"
#include "platform/PathString.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string_view>

namespace platform {

namespace {

// How many times a lookup disturbed by a rename elsewhere is tried again.
constexpr int RetriesOnRename = 8;

bool isSingleName(std::string_view relative)
{
    return !relative.empty() && relative.find('/') == std::string_view::npos && relative != "..";
}

// O_NOFOLLOW with O_DIRECTORY says ENOTDIR for a link at the end; it is
// told as ELOOP, as for a link on the way, so a caller sees one answer.
UniqueFd linkNamed(int folderFd, const std::string& name, UniqueFd opened, int flags)
{
    if (opened || errno != ENOTDIR || !(flags & O_DIRECTORY))
        return opened;
    struct stat st {};
    errno = ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    return opened;
}

// One O_NOFOLLOW step at a time, for a kernel without openat2 (or a
// sandbox that forbids it). ".." is refused, as RESOLVE_BENEATH refuses
// what leads above the folder.
UniqueFd openStepByStep(int folderFd, std::string_view relative, int flags, mode_t mode)
{
    UniqueFd step;
    int at = folderFd;
    std::string last = ".";
    for (size_t start = 0; start <= relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view name = relative.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            errno = EXDEV;
            return UniqueFd();
        }
        if (last != ".") {
            UniqueFd next(::openat(at, last.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next)
                return UniqueFd();
            step = std::move(next);
            at = step.get();
        }
        last = std::string(name);
    }
    return linkNamed(at, last, UniqueFd(::openat(at, last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)), flags);
}

std::string randomSuffix()
{
    static thread_local std::mt19937_64 generator(std::random_device{}());
    static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(8, '0');
    for (char& c : suffix)
        c = Digits[generator() % (sizeof Digits - 1)];
    return suffix;
}

bool sameItem(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

} // namespace

Error heldError(int err, const std::string& path)
{
    if (err == ChangedMeanwhile)
        return Error(PosixErrorDomain, err, path + ": it changed while it was used");
    return posixError(err, path);
}

UniqueFd openBeneath(int folderFd, const std::string& relative, int flags, mode_t mode)
{
    // One name needs no walk: O_NOFOLLOW is the whole of it.
    if (isSingleName(relative) && relative != ".")
        return linkNamed(folderFd, relative,
                         UniqueFd(::openat(folderFd, relative.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)), flags);
    open_how how {};
    // RESOLVE_NO_SYMLINKS refuses a link at the end too (ELOOP); O_NOFOLLOW
    // is for O_PATH alone, which then opens the link itself.
    how.flags = static_cast<uint64_t>(flags | ((flags & O_PATH) ? O_NOFOLLOW : 0) | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const char* path = relative.empty() ? "." : relative.c_str();
    for (int attempt = 0; attempt < RetriesOnRename; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folderFd, path, &how, sizeof how);
        if (fd >= 0)
            return UniqueFd(static_cast<int>(fd));
        if (errno == ENOSYS || errno == EPERM)
            return openStepByStep(folderFd, relative, flags, mode);
        if (errno != EAGAIN)
            return UniqueFd();
    }
    return UniqueFd();
}

bool listedStatus(int folderFd, const std::string& relative, struct stat& st)
{
    if (isSingleName(relative) || relative == ".")
        return ::fstatat(folderFd, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // The folders on the way are reached without following links too.
    const size_t slash = relative.find_last_of('/');
    const UniqueFd folder = openBeneath(folderFd, relative.substr(0, slash), O_PATH | O_DIRECTORY);
    const std::string name = relative.substr(slash + 1);
    return folder && ::fstatat(folder.get(), name.empty() ? "." : name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

UniqueFd openListed(int folderFd, const std::string& relative, const struct stat& listed)
{
    int flags = O_RDONLY;
    if (S_ISDIR(listed.st_mode))
        flags |= O_DIRECTORY;
    else if (S_ISREG(listed.st_mode))
        flags |= O_NONBLOCK; // no effect on a file; a FIFO put there cannot block
    else {
        errno = EINVAL;
        return UniqueFd();
    }
    UniqueFd fd = openBeneath(folderFd, relative, flags);
    if (!fd) {
        // A link or a file where a folder was listed: swapped.
        if (errno == ELOOP || errno == ENOTDIR)
            errno = ChangedMeanwhile;
        return fd;
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return UniqueFd();
    if (!sameItem(opened, listed)) {
        errno = ChangedMeanwhile;
        return UniqueFd();
    }
    return fd;
}

std::optional<std::string> readLinkBeneath(int folderFd, const std::string& relative)
{
    // One name is read where it is; a longer path is opened first, its
    // folders reached without following links.
    UniqueFd link;
    if (!isSingleName(relative)) {
        link = openBeneath(folderFd, relative, O_PATH);
        if (!link)
            return std::nullopt;
    }
    const int at = link ? link.get() : folderFd;
    const char* name = link ? "" : relative.c_str();
    // A text that fills the buffer may be longer: read again in a larger one.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(at, name, target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            return target;
        }
        target.resize(target.size() * 4);
    }
}

std::optional<HeldFolder> HeldFolder::open(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return HeldFolder(std::move(fd), path);
}

std::optional<HeldFolder> HeldFolder::look(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return HeldFolder(std::move(fd), path);
}

namespace {

// The folder `name` that was missing a moment ago and is there now: made
// meanwhile, taken only as a folder and never through a link, which another
// user may have put there since. A link that leads nowhere (there from the
// start) is as missing as it was.
UniqueFd openMadeMeanwhile(int folderFd, const std::string& name)
{
    UniqueFd made(::openat(folderFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made)
        return made;
    // The open's reason stands unless a link is what stopped it.
    const int openError = errno;
    struct stat st {};
    const bool link = ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    errno = link ? ENOENT : openError;
    return made;
}

} // namespace

std::optional<HeldFolder> HeldFolder::make(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    // A held path is walked from its descriptor, any other from the root
    // or the working folder.
    const HeldLocation held = heldLocation(path);
    const bool fromHeld = held.folderFd != AT_FDCWD;
    UniqueFd at(fromHeld ? ::fcntl(held.folderFd, F_DUPFD_CLOEXEC, 0)
                         : ::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string_view rest = fromHeld ? std::string_view(held.name) : std::string_view(path);
    for (size_t start = 0; at && start < rest.size();) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos)
            end = rest.size();
        const std::string name(rest.substr(start, end - start));
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        UniqueFd next(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next && errno == ENOENT) {
            if (::mkdirat(at.get(), name.c_str(), 0777) == 0)
                next = UniqueFd(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            else if (errno == EEXIST)
                next = openMadeMeanwhile(at.get(), name);
        }
        if (!next)
            return std::nullopt;
        at = std::move(next);
    }
    if (!at)
        return std::nullopt;
    return HeldFolder(std::move(at), path);
}

std::optional<std::pair<HeldFolder, std::string>> HeldFolder::parentOf(const std::string& given)
{
    std::string path(withoutTrailingSlashes(given));
    std::string name(lastPathComponent(path));
    const HeldLocation held = heldLocation(path);
    if (held.folderFd != AT_FDCWD && held.name != ".") {
        // Beneath a held folder: never by a path from the root again.
        const size_t slash = held.name.find_last_of('/');
        const std::string folderPart = slash == std::string::npos ? std::string() : held.name.substr(0, slash);
        UniqueFd folder = folderPart.empty() ? UniqueFd(::fcntl(held.folderFd, F_DUPFD_CLOEXEC, 0))
                                             : openBeneath(held.folderFd, folderPart, O_RDONLY | O_DIRECTORY);
        if (!folder)
            return std::nullopt;
        return std::make_pair(HeldFolder(std::move(folder), deletingLastPathComponent(path)), name);
    }
    if (name.empty() || name == "." || name == ".." || name == "/" || held.folderFd != AT_FDCWD) {
        // Only its resolved form tells which folder holds it.
        char resolved[PATH_MAX];
        if (!::realpath(path.empty() ? "." : path.c_str(), resolved))
            return std::nullopt;
        path = resolved;
        name = std::string(lastPathComponent(path));
        if (path == "/") {
            errno = EINVAL;
            return std::nullopt;
        }
    }
    std::string folderPath = deletingLastPathComponent(path);
    if (folderPath.empty())
        folderPath = ".";
    std::optional<HeldFolder> folder = open(folderPath);
    if (!folder)
        return std::nullopt;
    return std::make_pair(std::move(*folder), name);
}

std::string HeldFolder::pathOf(const std::string& relative) const
{
    return appendingPathComponent(path_, relative);
}

std::optional<HeldFolder> HeldFolder::folder(const std::string& relative) const
{
    UniqueFd fd = openBeneath(fd_.get(), relative, O_RDONLY | O_DIRECTORY);
    if (!fd)
        return std::nullopt;
    return HeldFolder(std::move(fd), pathOf(relative));
}

UniqueFd HeldFolder::createHidden(const std::string& name, mode_t mode, std::string& made) const
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = "." + name + "-" + randomSuffix();
        UniqueFd fd(::openat(fd_.get(), made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd || errno != EEXIST)
            return fd;
    }
    made.clear();
    errno = EEXIST;
    return UniqueFd();
}

bool HeldFolder::mayReplace(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

int HeldFolder::putInPlace(const std::string& made, const std::string& name) const
{
    const int folder = fd_.get();
    for (int attempt = 0; attempt < RetriesOnRename; ++attempt) {
        struct stat there {};
        if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return errno;
            if (::renameat2(folder, made.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
                return 0;
            if (errno == EEXIST)
                continue; // taken meanwhile: look at it again
            if (errno != EINVAL && errno != ENOSYS)
                return errno;
            // A file system that cannot promise not to replace: the look
            // above is all there is.
            return ::renameat(folder, made.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
        }
        if (!mayReplace(there))
            return S_ISLNK(there.st_mode) ? ELOOP : EEXIST;
        // Exchanged, then checked: what went out must be what was looked
        // at, or it is put back and looked at again.
        if (::renameat2(folder, made.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                return errno;
            return ::renameat(folder, made.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
        }
        struct stat out {};
        if (::fstatat(folder, made.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && sameItem(out, there)) {
            (void)::unlinkat(folder, made.c_str(), 0);
            return 0;
        }
        if (::renameat2(folder, made.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0)
            return errno;
    }
    return EEXIST;
}

} // namespace platform
