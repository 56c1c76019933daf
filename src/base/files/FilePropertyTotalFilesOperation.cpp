#include "base/files/FilePropertyTotalFilesOperation.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

void FilePropertyTotalFilesOperation::loadFiles()
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(currentDirectory_.c_str()), ::closedir);
    if (!dir)
        return; // an unreadable folder lists nothing below it
    const std::string prefix = currentDirectory_.ends_with('/') ? currentDirectory_ : currentDirectory_ + "/";
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isCancelled() || delegate_.isCancelled())
            break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = prefix + name;
        // Folders are walked following links; the list stops a cycle by
        // walking each folder once. Only what may be a folder is looked at.
        const unsigned char type = entry->d_type;
        struct stat st {};
        if ((type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN) && ::stat(path.c_str(), &st) == 0
            && S_ISDIR(st.st_mode))
            delegate_.startURL(path, 2);
        found.push_back(std::move(path));
    }
    delegate_.addFiles(std::move(found));
}
