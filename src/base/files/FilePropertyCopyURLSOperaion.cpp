#include "base/files/FilePropertyCopyURLSOperaion.h"

#include "platform/FileSystem.h"
#include "platform/PathString.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

void FilePropertyCopyURLSOperaion::main()
{
    if (isCancelled() || delegate_.isStopped())
        return;
    const std::string destFolder = platform::appendingPathComponent(delegate_.tempFolder(), relativePath_);
    struct stat st {};
    // The given folder may be reached through a link: its target's bits.
    if (::stat(loadURL_.c_str(), &st) != 0) {
        delegate_.failed(platform::posixError(errno, loadURL_));
        return;
    }
    // Opened before its copy is made: a folder that cannot be read arrives
    // not at all, rather than as an empty one its owner cannot enter.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(loadURL_.c_str()), ::closedir);
    if (!dir) {
        delegate_.failed(platform::posixError(errno, loadURL_));
        return;
    }
    if (!delegate_.createFolder(loadURL_, destFolder))
        return;
    delegate_.setFolderMode(destFolder, st.st_mode);
    for (;;) {
        if (isCancelled() || delegate_.isStopped())
            return;
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                delegate_.failed(platform::posixError(errno, loadURL_));
            return;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            copyEntry(::dirfd(dir.get()), name, destFolder);
    }
}

void FilePropertyCopyURLSOperaion::copyEntry(int folderFd, const std::string& name, const std::string& destFolder)
{
    const std::string source = platform::appendingPathComponent(loadURL_, name);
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
            delegate_.startURL(source, platform::appendingPathComponent(relativePath_, name), 2);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(static_cast<size_t>(st.st_size) + 1);
        const ssize_t length = ::readlinkat(folderFd, name.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size()) {
            delegate_.failed(platform::posixError(length < 0 ? errno : EIO, source));
            return;
        }
        (void)delegate_.createSymblink(source, dest, std::string(target.data(), static_cast<size_t>(length)));
        return;
    }
    if (S_ISREG(st.st_mode)) {
        (void)delegate_.createFile(source, dest);
        return;
    }
    // Devices, pipes and sockets: opening a pipe would block, and a device's
    // bytes are not a file's.
    delegate_.failed(platform::Error(platform::PosixErrorDomain, EINVAL,
                                     source + ": not a file, a folder or a link"));
}
