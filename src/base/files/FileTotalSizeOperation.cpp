#include "base/files/FileTotalSizeOperation.h"

#include "base/files/FilePropertyTotalSize.h"
#include "platform/PathString.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

void FileTotalSizeOperation::main()
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(currentDirectory_.c_str()), closedir);
    if (!dir)
        return; // an unreadable folder contributes nothing
    const FilePropertyOptions* options = delegate_.propertyOptions();
    uint64_t sum = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (isCancelled() || delegate_.isCancelled())
            break;
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || FilePropertyOptions::skips(options, name))
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (delegate_.addOpeartion(platform::appendingPathComponent(currentDirectory_, name), 2))
                foundFolder();
        } else {
            foundFile();
            sum += static_cast<uint64_t>(st.st_size);
        }
    }
    delegate_.increaseSize(sum);
}
