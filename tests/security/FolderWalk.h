#pragma once
// Walks a folder tree of any depth with one folder open at a time and
// without building paths, so a destination tens of thousands of folders deep
// costs neither descriptors nor memory growing with its depth. Links are
// never followed.

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace FolderWalk {

struct Item {
    // The open folder holding the item, for the *at() calls.
    int folderFd;
    const std::string& name;
    const struct stat& status;
    // The names of the folders from the root down to the item's folder.
    const std::vector<std::string>& trail;
};

// Calls `enter` for every item below the root, a folder before what it
// holds; a folder is gone into when `enter` answers true, and `leave` is
// called for it once its contents are done. False when the root cannot be
// opened.
bool walk(const std::string& root, const std::function<bool(const Item&)>& enter,
          const std::function<void(const Item&)>& leave = {});

// Removes everything below the root, giving a folder left without rights
// its owner's rights back first; what cannot be removed stays.
void removeContents(const std::string& root);

} // namespace FolderWalk
