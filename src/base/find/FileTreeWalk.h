#pragma once
// Walks a folder tree by descriptors: each folder is opened beneath the one
// that listed it, never through a link, and the regular files found are
// handed out as names in their folder, held open (see FileInFolder).
// Links are neither followed nor listed; what is neither a folder nor a
// regular file is passed over. A folder holds one descriptor while files of
// it are listed, and the walk one per level it is in. Nothing here throws.

#include "base/find/FileInFolder.h"
#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace FileTreeWalk {

struct Result {
    std::vector<FileInFolder> files;
    // A folder that could not be opened or listed: the walk stopped there,
    // and `files` is not all there is.
    std::optional<platform::Error> error;
};

// Every regular file beneath `root`, the folders in no set order.
[[nodiscard]] Result regularFiles(const std::filesystem::path& root);

} // namespace FileTreeWalk
