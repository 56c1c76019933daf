#pragma once
// Small POSIX helpers the file code shares.

#include "platform/Error.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace platform {

inline constexpr const char* PosixErrorDomain = "PosixErrorDomain";

// An error of the POSIX domain for errno value `err`, naming the path.
Error posixError(int err, const std::string& path);

// The process's umask, read without changing it.
mode_t fileCreationMask();

// Writes all bytes, retrying short writes and interruptions; false on any
// failure (a full disk included).
bool writeAll(int fd, const void* data, size_t length);

} // namespace platform
