#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace platform {

Error posixError(int err, const std::string& path)
{
    return Error(PosixErrorDomain, err, path + ": " + std::strerror(err));
}

mode_t fileCreationMask()
{
    static std::once_flag once;
    static mode_t mask = 022;
    std::call_once(once, [] {
        // Linux reports the umask in /proc; calling umask() to read it would
        // change it for every thread for a moment.
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Umask:", 0) == 0) {
                mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
                return;
            }
        mask = ::umask(022);
        ::umask(mask);
    });
    return mask;
}

bool writeAll(int fd, const void* data, size_t length)
{
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAllAt(int fd, const void* data, size_t length, uint64_t offset)
{
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<size_t> readSome(int fd, void* buffer, size_t length)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, length);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            return std::nullopt;
    }
}

std::optional<size_t> readAllAt(int fd, void* buffer, size_t length, uint64_t offset)
{
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, p + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

namespace {

// Opens a folder of the tree for removal, lending its owner the rights it
// lacks: only the owner may, and the folder goes anyway.
int openForRemoval(int parentFd, const char* name)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parentFd, name, flags);
    if (fd < 0 && errno == EACCES && ::fchmodat(parentFd, name, S_IRWXU, 0) == 0)
        fd = ::openat(parentFd, name, flags);
    if (fd >= 0)
        (void)::fchmod(fd, S_IRWXU);
    return fd;
}

} // namespace

std::optional<std::vector<std::string>> folderEntryNames(int folderFd, const std::function<bool(std::string_view)>& keep)
{
    // Read through a copy of the descriptor: the caller's stays its own.
    const int listed = ::dup(folderFd);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!listing) {
        const int number = errno;
        if (listed >= 0)
            ::close(listed);
        errno = number;
        return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && (!keep || keep(name)))
            names.emplace_back(name);
    }
    const int listError = errno;
    ::closedir(listing);
    if (listError != 0) {
        errno = listError;
        return std::nullopt;
    }
    return names;
}

bool removeContents(int folderFd)
{
    const std::optional<std::vector<std::string>> names = folderEntryNames(folderFd);
    if (!names)
        return false;
    bool removed = true;
    for (const std::string& name : *names)
        removed = removeTreeAt(folderFd, name.c_str()) && removed;
    if (!removed && errno == 0)
        errno = EIO;
    return removed;
}

bool removeTreeAt(int folderFd, const char* name)
{
    if (::unlinkat(folderFd, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    const int fd = openForRemoval(folderFd, name);
    if (fd < 0)
        return false;
    const bool emptied = removeContents(fd);
    const int number = errno;
    ::close(fd);
    if (!emptied) {
        errno = number;
        return false;
    }
    return ::unlinkat(folderFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool copyExtendedAttributes(int fromFd, int toFd)
{
    std::vector<char> names;
    // The list may grow between asking its size and reading it.
    for (;;) {
        const ssize_t size = ::flistxattr(fromFd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        if (size == 0)
            return true;
        names.resize(static_cast<size_t>(size));
        const ssize_t got = ::flistxattr(fromFd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    std::vector<char> value;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        ssize_t length = -1;
        // The value may grow between asking its size and reading it.
        for (int attempt = 0; attempt < 4 && length < 0; ++attempt) {
            const ssize_t size = ::fgetxattr(fromFd, name, nullptr, 0);
            if (size < 0)
                break;
            value.resize(static_cast<size_t>(size));
            length = ::fgetxattr(fromFd, name, value.data(), value.size());
            if (length < 0 && errno != ERANGE)
                break;
        }
        if (length < 0) {
            if (errno == ENODATA) // removed meanwhile
                continue;
            return false;
        }
        if (::fsetxattr(toFd, name, value.data(), static_cast<size_t>(length), 0) != 0)
            return false;
    }
    return true;
}

} // namespace platform
