/*
 * Writes a new file while keeping margin_ bytes of its disk free, asking the file system for free
 * space only when writes pass the bound set by the last check.
 */
#include "Archive/stream/TarTemporaryFile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace {

// Other writers share the disk: ask again at least this often.
constexpr uint64_t RecheckInterval = 64 * 1024 * 1024;

} // namespace

bool TarTemporaryFile::create(const std::string& path)
{
    // O_EXCL and O_NOFOLLOW make creation fail if anything already exists at path.
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd_.valid();
}

bool TarTemporaryFile::hasRoomFor(size_t length)
{
    if (written_ + length <= allowedUntil_)
        return true;
    struct statvfs fs {};
    if (::fstatvfs(fd_.get(), &fs) != 0)
        return false;
    const uint64_t available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (available < margin_ || available - margin_ < length)
        return false;
    // Example: 1 GiB free and a 100 MiB margin leave 924 MiB, so 64 MiB, or length if larger, may
    // be written before the next check.
    allowedUntil_ = written_ + std::max<uint64_t>(length, std::min(available - margin_, RecheckInterval));
    return true;
}

TarTemporaryFile::Result TarTemporaryFile::write(const uint8_t* data, size_t length)
{
    if (!fd_)
        return Result::Failed;
    if (!hasRoomFor(length))
        return Result::NoSpace;
    if (!platform::writeAll(fd_.get(), data, length))
        return Result::Failed;
    written_ += length;
    return Result::Written;
}

bool TarTemporaryFile::close()
{
    if (!fd_)
        return false;
    return ::close(fd_.release()) == 0;
}
