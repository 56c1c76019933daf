#include "base/files/FilePropertyCopyURLSOperaion.h"

#include "platform/FileSystem.h"
#include "platform/PathString.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

void FilePropertyCopyURLSOperaion::main()
{
    if (isCancelled() || delegate_.isStopped())
        return;
    const std::string destFolder = platform::appendingPathComponent(delegate_.tempFolder(), relativePath_);
    // The given folder itself was opened when it was chosen; one below it
    // only while it is still the folder listed.
    if (!source_.beneath.empty())
        delegate_.willOpen(source_.path);
    platform::UniqueFd folder =
        source_.beneath.empty() ? platform::UniqueFd(::openat(source_.top->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                                : platform::openListed(source_.top->fd(), source_.beneath, source_.listed);
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0) {
        delegate_.failed(platform::heldError(errno, source_.path));
        return;
    }
    // Opened before its copy is made: a folder that cannot be read arrives
    // not at all, rather than as an empty one its owner cannot enter.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(folder.get()), ::closedir);
    if (!dir) {
        delegate_.failed(platform::posixError(errno, source_.path));
        return;
    }
    (void)folder.release();
    if (!delegate_.createFolder(source_.path, destFolder))
        return;
    delegate_.setFolderMode(destFolder, st.st_mode);
    for (;;) {
        if (isCancelled() || delegate_.isStopped())
            return;
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                delegate_.failed(platform::posixError(errno, source_.path));
            return;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            copyEntry(::dirfd(dir.get()), name, destFolder);
    }
}

void FilePropertyCopyURLSOperaion::copyEntry(int folderFd, const std::string& name, const std::string& destFolder)
{
    const std::string source = platform::appendingPathComponent(source_.path, name);
    const std::string dest = platform::appendingPathComponent(destFolder, name);
    struct stat st {};
    // Below the given items nothing is followed: a link is copied as a link,
    // so a tree cannot lead the copy out of itself or round in a circle.
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        delegate_.failed(platform::posixError(errno, source));
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        if (!delegate_.isStagingFolder(st.st_dev, st.st_ino))
            delegate_.startURL({source_.top, platform::appendingPathComponent(source_.beneath, name), st, source},
                               platform::appendingPathComponent(relativePath_, name), 2);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        const std::optional<std::string> target = platform::readLinkBeneath(folderFd, name);
        if (!target) {
            delegate_.failed(platform::heldError(errno == EINVAL ? platform::ChangedMeanwhile : errno, source));
            return;
        }
        (void)delegate_.createSymblink(source, dest, *target);
        return;
    }
    if (S_ISREG(st.st_mode)) {
        delegate_.willOpen(source);
        // What is read is what was listed: a link or another file put under
        // the name since is refused, never read through.
        platform::UniqueFd file = platform::openListed(folderFd, name, st);
        if (!file) {
            delegate_.failed(platform::heldError(errno, source));
            return;
        }
        (void)delegate_.createFile(source, std::move(file), dest);
        return;
    }
    // Devices, pipes and sockets: opening a pipe would block, and a device's
    // bytes are not a file's.
    delegate_.failed(platform::Error(platform::PosixErrorDomain, EINVAL,
                                     source + ": not a file, a folder or a link"));
}
