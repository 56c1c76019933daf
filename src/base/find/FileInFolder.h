#pragma once
// A file the walk found, held as its name in the folder the walk opened:
// every later open, temporary file and rename goes through that folder's
// descriptor, never through the path again. Another user who may rename in
// a shared tree can swap a folder of the path for a link after the walk; a
// descriptor cannot be swapped, so the work stays in the folder that was
// walked. The path is kept for messages only.

#include "platform/Error.h"
#include "platform/UniqueFd.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct FileInFolder {
    // Shared by every file of one folder; closed with the last of them.
    std::shared_ptr<const platform::UniqueFd> folder;
    std::string name;
    std::filesystem::path path;
    // Its size when the walk saw it.
    uint64_t size = 0;

    // Opens the file to read: never through a link, never waiting on a FIFO
    // put in its place; anything but a regular file is refused and named.
    // `info` is fstat of the descriptor, for a rewrite to tell whether the
    // file changed since.
    [[nodiscard]] platform::UniqueFd openToRead(struct stat& info, std::optional<platform::Error>& error) const;

    int folderFd() const { return folder->get(); }
};
