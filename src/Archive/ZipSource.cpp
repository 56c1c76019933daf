#include "Archive/ZipSource.h"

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
    if (fd_ < 0)
        return ZipResult::BadCall;
    if (!contains(offset, length))
        return ZipResult::BadArchive;
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Nothing more although the size said so: the file shrank under us.
        if (got <= 0)
            return ZipResult::ReadFailed;
        done += static_cast<std::size_t>(got);
    }
    return ZipResult::Ok;
}

} // namespace zipcontainer
