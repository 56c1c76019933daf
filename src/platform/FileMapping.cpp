/*
 * Maps a regular file read-only and private into memory, and unmaps it when the owning FileMapping
 * is destroyed or overwritten; moving hands the mapping over and leaves the source empty.
 */
#include "platform/FileMapping.h"

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <utility>

namespace platform {

FileMapping::~FileMapping()
{
    if (address_)
        ::munmap(address_, length_);
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), length_(std::exchange(other.length_, 0))
{
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept
{
    if (this != &other) {
        // The mapping held before is released before taking the other's.
        if (address_)
            ::munmap(address_, length_);
        address_ = std::exchange(other.address_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

std::optional<FileMapping> FileMapping::open(const std::string& path, Error* error)
{
    const auto fail = [&](int err) -> std::optional<FileMapping> {
        if (error)
            *error = posixError(err, path);
        return std::nullopt;
    };
    // Opened once and judged by what was opened: a FIFO is not waited on
    // for a writer, nor a terminal taken.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return fail(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno);
    // A folder fails with EISDIR, any other non-regular file with EINVAL.
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    FileMapping mapping;
    // An empty file gives a mapping with no address and zero length, since mmap rejects a length
    // of zero.
    if (st.st_size == 0)
        return mapping;
    // The descriptor closes on return; the mapping stays valid without it.
    void* address = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (address == MAP_FAILED)
        return fail(errno);
    mapping.address_ = address;
    mapping.length_ = static_cast<size_t>(st.st_size);
    return mapping;
}

} // namespace platform
