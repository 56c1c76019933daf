#pragma once
// Files held in their folder, as the walk hands them out, for the tests of
// the readers and writers that work through the folder's descriptor.

#include "base/find/FileInFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

// The file at `path`, named in its folder opened now and held.
inline FileInFolder heldFile(const std::string& path)
{
    const std::filesystem::path file(path);
    platform::UniqueFd fd(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto folder = WalkedFolder::root(std::move(fd), file.parent_path());
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return {std::move(folder), file.filename().string(), file, static_cast<uint64_t>(info.st_size)};
}

} // namespace testsupport
