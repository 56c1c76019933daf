// Removing a tree of ours beneath a descriptor: never by its path, never
// into another file system, and with a few descriptors however deep it is.

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::optional<Identity> identityAt(int folderFd, const char* name)
{
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::optional<Identity> identityOfFd(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

// Opens a folder of the tree for removal, lending its owner the rights it
// lacks: only the owner may, and the folder goes anyway.
int openForRemoval(int parentFd, const char* name)
{
    int fd = ::openat(parentFd, name, FolderFlags);
    if (fd < 0 && errno == EACCES && ::fchmodat(parentFd, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
        fd = ::openat(parentFd, name, FolderFlags);
    if (fd >= 0)
        (void)::fchmod(fd, S_IRWXU);
    return fd;
}

std::function<void(const std::string&)>& beforeRemovingCall()
{
    static std::function<void(const std::string&)> call;
    return call;
}

void beforeRemoving(int folderFd, const char* name)
{
    if (beforeRemovingCall())
        beforeRemovingCall()(openedPath(folderFd).value_or(heldPath(folderFd)) + "/" + name);
}

// A folder on the way down: the names in it still to remove, and its own
// name in the folder above.
struct Level {
    std::string name;
    Identity identity;
    std::vector<std::string> names;
    size_t next = 0;
};

} // namespace

bool removeContents(int folderFd)
{
    struct stat top {};
    if (::fstat(folderFd, &top) != 0)
        return false;
    UniqueFd current(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    std::optional<std::vector<std::string>> names = current ? folderEntryNames(current.get()) : std::nullopt;
    if (!names)
        return false;
    int firstError = 0;
    const auto note = [&firstError](int number) {
        if (firstError == 0)
            firstError = number != 0 ? number : EIO;
    };
    // Only the folder being emptied is held open; the folders above it are
    // known by name and identity, and climbed back to through "..".
    std::vector<Level> levels;
    levels.push_back({std::string(), identityOf(top), std::move(*names)});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < level.names.size()) {
            const std::string name = level.names[level.next++];
            if (::unlinkat(current.get(), name.c_str(), 0) == 0 || errno == ENOENT)
                continue;
            if (errno != EISDIR && errno != EPERM) {
                note(errno);
                continue;
            }
            struct stat st {};
            if (::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    note(errno);
                continue;
            }
            if (!S_ISDIR(st.st_mode)) {
                note(EPERM);
                continue;
            }
            if (st.st_dev != top.st_dev) {
                note(EXDEV);
                continue;
            }
            beforeRemoving(current.get(), name.c_str());
            UniqueFd child(openForRemoval(current.get(), name.c_str()));
            const std::optional<Identity> opened = child ? identityOfFd(child.get()) : std::nullopt;
            if (!opened || *opened != identityOf(st)) {
                note(child ? EBUSY : errno);
                continue;
            }
            std::optional<std::vector<std::string>> inside = folderEntryNames(child.get());
            if (!inside) {
                note(errno);
                continue;
            }
            levels.push_back({name, *opened, std::move(*inside)});
            current = std::move(child);
            continue;
        }
        if (levels.size() == 1)
            break;
        // Emptied: back to the folder above, which must be the one it was
        // entered from, and its name removed while it names this folder.
        const Level done = std::move(levels.back());
        levels.pop_back();
        UniqueFd parent(::openat(current.get(), "..", FolderFlags));
        if (!parent || identityOfFd(parent.get()) != levels.back().identity) {
            note(parent ? ESTALE : errno);
            errno = firstError;
            return false;
        }
        current = std::move(parent);
        if (identityAt(current.get(), done.name.c_str()) != done.identity)
            note(EBUSY);
        else if (::unlinkat(current.get(), done.name.c_str(), AT_REMOVEDIR) != 0)
            note(errno);
    }
    errno = firstError;
    return firstError == 0;
}

bool removeHeldFolder(int parentFd, const char* name, int heldFd)
{
    const std::optional<Identity> held = identityOfFd(heldFd);
    if (!held || !removeContents(heldFd))
        return false;
    if (identityAt(parentFd, name) != held) {
        // Renamed meanwhile: what holds the name now is not ours to remove.
        errno = EBUSY;
        return false;
    }
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

void setBeforeRemovingBeneath(std::function<void(const std::string&)> call)
{
    beforeRemovingCall() = std::move(call);
}

bool removeTreeAt(int folderFd, const char* name)
{
    beforeRemoving(folderFd, name);
    if (::unlinkat(folderFd, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    const UniqueFd folder(openForRemoval(folderFd, name));
    return folder && removeHeldFolder(folderFd, name, folder.get());
}

} // namespace platform
