/*
 * Holds a read-only descriptor on one regular file, together with the size that file had when it
 * was opened, and serves reads at absolute offsets. open() first drops any file already held, so
 * the same object can be reused, and the destructor closes whatever is still open.
 */
#include "Archive/ZipSource.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zipcontainer {

ZipSource::~ZipSource()
{
    close();
}

ZipResult ZipSource::open(const std::string& path)
{
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ZipResult::OpenFailed;
    struct stat st {};
    // A path that opens but is a folder or a device fails here, and the descriptor is closed
    // again.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ZipResult::OpenFailed;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return ZipResult::Ok;
}

void ZipSource::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

ZipResult ZipSource::readAt(std::uint64_t offset, std::uint8_t* out, std::size_t length) const
{
    // Reading before a successful open(), or after close(), is a bad call.
    if (fd_ < 0)
        return ZipResult::BadCall;
    // A range that contains() rejects is reported as a broken archive rather than as a failed
    // read.
    if (!contains(offset, length))
        return ZipResult::BadArchive;
    // Short although the size said otherwise: the file shrank under us.
    const auto got = platform::readAllAt(fd_, out, length, offset);
    return got && *got == length ? ZipResult::Ok : ZipResult::ReadFailed;
}

} // namespace zipcontainer
