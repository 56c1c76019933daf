#pragma once
// Walks a folder tree by descriptors: each folder is opened beneath the one
// that listed it, never through a link, and the regular files found are
// handed out as names in their folder (see FileInFolder), which is opened
// again, checked to be the one listed, when they are used. Links are
// neither followed nor listed; what is neither a folder nor a regular file
// is passed over. The walk holds one descriptor per level it is in, the
// result the root's and a few more: a tree of any number of folders is
// walked and its files used within a small limit of descriptors. Nothing
// here throws.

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
