#pragma once
// A file the walk found, held as its name in the folder the walk listed:
// every later open, temporary file and rename goes through a descriptor of
// that folder (see WalkedFolder), never through the path again. Another
// user who may rename in a shared tree can swap a folder of the path for a
// link after the walk; the folder is taken again only while it is the one
// that was listed, and a descriptor once open cannot be swapped, so the
// work stays in the folder that was walked. The path is kept for messages.

#include "base/find/WalkedFolder.h"
#include "platform/Error.h"
#include "platform/UniqueFd.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct FileInFolder {
    // Shared by every file of one folder.
    std::shared_ptr<const WalkedFolder> folder;
    std::string name;
    std::filesystem::path path;
    // Its size when the walk saw it.
    uint64_t size = 0;

    // Opens the file to read: never through a link, never waiting on a FIFO
    // put in its place; anything but a regular file is refused and named.
    // `info` is fstat of the descriptor, for a rewrite to tell whether the
    // file changed since.
    [[nodiscard]] platform::UniqueFd openToRead(struct stat& info, std::optional<platform::Error>& error) const;

    // The file's folder, open while the result is kept; null with `error`
    // set when it is no longer the folder listed ("did not `doing` PATH")
    // or cannot be opened.
    [[nodiscard]] WalkedFolder::Descriptor openFolder(const char* doing, std::optional<platform::Error>& error) const;
};
