#include "platform/ExactAttributes.h"

#include "platform/FileSystem.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

bool matchExtendedAttributes(int fromFd, int toFd)
{
    if (!copyExtendedAttributes(fromFd, toFd))
        return false;
    // The list is read once: the file is new, and no one else changes it.
    const ssize_t size = ::flistxattr(toFd, nullptr, 0);
    if (size <= 0)
        return size == 0 || errno == ENOTSUP;
    std::vector<char> names(static_cast<size_t>(size));
    const ssize_t got = ::flistxattr(toFd, names.data(), names.size());
    if (got < 0)
        return false;
    for (size_t at = 0; at < static_cast<size_t>(got); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        // What the old file has was just copied; the rest came with the new one.
        if (::fgetxattr(fromFd, name, nullptr, 0) >= 0 || errno != ENODATA)
            continue;
        if (::fremovexattr(toFd, name) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}

} // namespace platform
