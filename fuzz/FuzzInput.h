/*
 * Keeps the input's bytes in a memfd that the object owns and closes on destruction; call ok()
 * before path(), because a failed create or short write leaves no descriptor.
 */
#pragma once
// The readers take paths: a fuzz input becomes an in-memory file with a path.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
    {
        fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
        // A write shorter than size counts as a failure, so ok() turns false instead of a
        // truncated file being read.
        if (fd_ >= 0 && ::write(fd_, data, size) != static_cast<ssize_t>(size)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FuzzInput()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FuzzInput(const FuzzInput&) = delete;
    FuzzInput& operator=(const FuzzInput&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The path names this process's own descriptor, so it opens only from within this process.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};
