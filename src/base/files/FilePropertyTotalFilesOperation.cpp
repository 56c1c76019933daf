#include "base/files/FilePropertyTotalFilesOperation.h"

#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

void FilePropertyTotalFilesOperation::loadFiles()
{
    if (!held_)
        held_ = platform::HeldFolder::open(currentDirectory_);
    if (!held_ || held_->fd() < 0)
        return; // an unreadable folder lists nothing below it
    const int folderFd = held_->fd();
    const auto entries = platform::folderEntries(folderFd);
    if (!entries)
        return;
    const std::string prefix = currentDirectory_.ends_with('/') ? currentDirectory_ : currentDirectory_ + "/";
    std::vector<std::string> found;
    found.reserve(entries->size());
    for (const auto& [name, type] : *entries) {
        if (isCancelled() || delegate_.isCancelled())
            break;
        std::string path = prefix + name;
        // Only what may be a folder or a link to one is looked at.
        struct stat st {};
        if ((type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN) && platform::listedStatus(folderFd, name, st)) {
            // Folders are walked following links, from this folder and no
            // further; the list stops a cycle by walking each folder once.
            platform::UniqueFd sub;
            if (S_ISDIR(st.st_mode))
                sub = platform::openListed(folderFd, name, st);
            else if (S_ISLNK(st.st_mode))
                sub = platform::UniqueFd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (sub && (S_ISDIR(st.st_mode) || ::fstat(sub.get(), &st) == 0))
                delegate_.startFolder(platform::HeldFolder(std::move(sub), path), st, 2);
        }
        found.push_back(std::move(path));
    }
    delegate_.addFiles(std::move(found));
}
