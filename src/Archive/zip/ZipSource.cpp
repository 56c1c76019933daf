/*
 * Opens the archive read-only with close-on-exec, takes its size once from fstat, and serves reads
 * at offsets that must lie inside that size.
 */
#include "Archive/zip/ZipSource.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zipcontainer {

ZipResult ZipSource::open(const std::string& path)
{
    close();
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return ZipResult::OpenFailed;
    struct stat st {};
    // Only regular files pass, so size_ is a real length that contains() can bound every read
    // against.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return ZipResult::OpenFailed;
    fd_ = std::move(fd);
    size_ = static_cast<std::uint64_t>(st.st_size);
    return ZipResult::Ok;
}

void ZipSource::close()
{
    fd_.reset();
    size_ = 0;
}

ZipResult ZipSource::readAt(std::uint64_t offset, std::uint8_t* out, std::size_t length) const
{
    if (!fd_)
        return ZipResult::BadCall;
    // A range beyond the size fixed at open is refused before any read is made.
    if (!contains(offset, length))
        return ZipResult::BadArchive;
    // Short although the size said otherwise: the file shrank under us.
    const auto got = platform::readAllAt(fd_.get(), out, length, offset);
    return got && *got == length ? ZipResult::Ok : ZipResult::ReadFailed;
}

} // namespace zipcontainer
