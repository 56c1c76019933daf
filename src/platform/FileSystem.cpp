#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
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

} // namespace platform
