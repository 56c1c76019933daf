#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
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

// Every entry of the folder open as `folderFd` but "." and "..", to
// `found`; false with errno set when the folder cannot be read to its end.
bool eachFolderEntry(int folderFd, const std::function<void(const dirent&)>& found)
{
    // Read through a descriptor of its own: a copy would share the caller's
    // position, and a second listing would begin where the first ended.
    const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!listing) {
        const int number = errno;
        if (listed >= 0)
            ::close(listed);
        errno = number;
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            found(*entry);
    }
    const int listError = errno;
    ::closedir(listing);
    errno = listError;
    return listError == 0;
}

} // namespace

std::optional<std::vector<std::string>> folderEntryNames(int folderFd, const std::function<bool(std::string_view)>& keep)
{
    std::vector<std::string> names;
    if (!eachFolderEntry(folderFd, [&](const dirent& entry) {
            if (!keep || keep(entry.d_name))
                names.emplace_back(entry.d_name);
        }))
        return std::nullopt;
    return names;
}

std::optional<std::vector<FolderEntry>> folderEntries(int folderFd)
{
    std::vector<FolderEntry> entries;
    if (!eachFolderEntry(folderFd, [&](const dirent& entry) { entries.push_back({entry.d_name, entry.d_type}); }))
        return std::nullopt;
    return entries;
}

std::string heldPath(int fd)
{
    return HeldPathPrefix + std::to_string(fd);
}

std::optional<std::string> openedPath(int fd)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(heldPath(fd).c_str(), buffer, sizeof buffer);
    if (length < 0)
        return std::nullopt;
    if (static_cast<size_t>(length) >= sizeof buffer || buffer[0] != '/') {
        errno = ENAMETOOLONG; // cut short, or no longer anywhere ("... (deleted)" aside)
        return std::nullopt;
    }
    return std::string(buffer, static_cast<size_t>(length));
}

HeldLocation heldLocation(const std::string& path)
{
    if (!path.starts_with(HeldPathPrefix))
        return {AT_FDCWD, path};
    const size_t start = std::strlen(HeldPathPrefix);
    const size_t end = path.find('/', start);
    int fd = 0;
    const auto [last, error] = std::from_chars(path.data() + start, path.data() + std::min(end, path.size()), fd);
    if (error != std::errc() || last != path.data() + std::min(end, path.size()))
        return {AT_FDCWD, path};
    const size_t rest = path.find_first_not_of('/', end == std::string::npos ? path.size() : end);
    return {fd, rest == std::string::npos ? std::string(".") : path.substr(rest)};
}

std::string shownPath(const std::string& path)
{
    if (!path.starts_with(HeldPathPrefix))
        return path;
    const size_t end = path.find('/', std::strlen(HeldPathPrefix));
    const std::string link = path.substr(0, end);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] != '/')
        return path;
    return std::string(target, static_cast<size_t>(length)) + (end == std::string::npos ? "" : path.substr(end));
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

namespace {

// Gives the item `name` in the folder open as `folderFd` the mode `wanted`,
// a folder keeping its set-group-ID bit, never through a link. It is held
// as it is looked at, so the mode goes to the item whose type and bit were
// read; an O_PATH descriptor takes a mode only through its held path.
bool changeModeOf(int folderFd, const std::string& name, mode_t wanted, bool foldersOnly)
{
    const UniqueFd item(::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!item || ::fstat(item.get(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode) || (foldersOnly && !S_ISDIR(st.st_mode))) {
        errno = S_ISLNK(st.st_mode) && !foldersOnly ? ELOOP : ENOTDIR;
        return false;
    }
    const mode_t mode = S_ISDIR(st.st_mode) ? folderModeKeepingGroup(wanted, st.st_mode) : wanted;
    return ::chmod(heldPath(item.get()).c_str(), mode) == 0;
}

} // namespace

bool changeFolderMode(int folderFd, const std::string& name, mode_t wanted)
{
    return changeModeOf(folderFd, name, wanted, true);
}

bool changeModeAt(int folderFd, const std::string& name, mode_t wanted)
{
    return changeModeOf(folderFd, name, wanted, false);
}

bool changeHeldTimes(int fd, const struct timespec times[2])
{
    // An O_PATH descriptor takes dates only through its held path.
    return ::utimensat(AT_FDCWD, heldPath(fd).c_str(), times, 0) == 0;
}

} // namespace platform
