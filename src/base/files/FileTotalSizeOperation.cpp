/*
 * Sizes one folder level: the folder is opened by path only when none was handed over, hidden
 * names are filtered while listing, and each entry is checked through listedStatus(). Sub-folders
 * go to the delegate's addOperation() at priority 2 and count only when accepted; everything else
 * counts as a file, its size summed locally and added once.
 */
#include "base/files/FileTotalSizeOperation.h"

#include "base/files/FilePropertyTotalSize.h"
#include "platform/FileSystem.h"

#include <sys/stat.h>

void FileTotalSizeOperation::main()
{
    if (!held_)
        held_ = platform::HeldFolder::open(currentDirectory_);
    if (!held_ || held_->fd() < 0)
        return; // an unreadable folder contributes nothing
    const platform::HeldFolder& folder = *held_;
    const FilePropertyOptions* options = delegate_.propertyOptions();
    const auto names = platform::folderEntryNames(
        folder.fd(), [options](std::string_view name) { return !FilePropertyOptions::skips(options, std::string(name)); });
    if (!names)
        return;
    uint64_t sum = 0;
    for (const std::string& name : *names) {
        if (isCancelled() || delegate_.isCancelled())
            break;
        struct stat st {};
        if (!platform::listedStatus(folder.fd(), name, st))
            continue;
        if (S_ISDIR(st.st_mode)) {
            // A folder that cannot be opened is still counted, as it is
            // there; it only adds nothing.
            platform::HeldFolder sub(platform::openListed(folder.fd(), name, st), folder.pathOf(name));
            if (delegate_.addOperation(std::move(sub), st, 2))
                foundFolder();
        } else {
            foundFile();
            sum += static_cast<uint64_t>(st.st_size);
        }
    }
    // Reached after a cancel too, so the entries sized before it are still added.
    delegate_.increaseSize(sum);
}
