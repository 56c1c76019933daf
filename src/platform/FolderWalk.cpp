/*
 * Each folder is listed with folderEntries, and every entry becomes an Item that `visit` judges;
 * on Enter, enter opens it from the listing folder's descriptor and walkFolder recurses with the
 * relative prefix extended and the depth one deeper. An Item reads its status lazily and caches
 * it, and caches whether it leads to a folder. When links are followed, entered_ holds the device
 * and inode of each folder opened, the root included, so no folder is walked twice.
 */
#include "platform/FolderWalk.h"

#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"

#include <dirent.h>
#include <fcntl.h>

namespace platform {

const struct stat* FolderWalk::Item::status() const
{
    // The status is read at most once, even when the read fails; a failed read leaves status_
    // empty, so every later call gives nullptr.
    if (!statusRead_) {
        statusRead_ = true;
        struct stat st {};
        if (::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            status_ = st;
    }
    return status_ ? &*status_ : nullptr;
}

bool FolderWalk::Item::isFolder() const
{
    if (type_ != DT_UNKNOWN)
        return type_ == DT_DIR;
    const struct stat* st = status();
    return st && S_ISDIR(st->st_mode);
}

bool FolderWalk::Item::leadsToFolder() const
{
    if (!leadsToFolder_) {
        bool link = type_ == DT_LNK;
        if (type_ == DT_UNKNOWN) {
            const struct stat* st = status();
            link = st && S_ISLNK(st->st_mode);
        }
        struct stat target {};
        // Flags 0 follow the link from the listing folder; a dangling link or a link to a file
        // gives false.
        leadsToFolder_ = isFolder()
                         || (link && ::fstatat(folderFd_, name_.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode));
    }
    return *leadsToFolder_;
}

bool FolderWalk::walk(int folderFd, const std::function<Step(const Item&)>& visit)
{
    struct stat st {};
    // The root goes in first, so a link back to it is not entered.
    if (followLinks_ && ::fstat(folderFd, &st) == 0)
        entered_.emplace(st.st_dev, st.st_ino);
    return walkFolder(folderFd, std::string(), 0, visit);
}

bool FolderWalk::walkFolder(int folderFd, const std::string& prefix, size_t depth,
                            const std::function<Step(const Item&)>& visit)
{
    const auto entries = folderEntries(folderFd);
    // An unlistable folder still counts as walked: true lets the parent go on with its next entry.
    if (!entries)
        return true;
    for (const FolderEntry& entry : *entries) {
        const Item item(folderFd, prefix + entry.name, entry.name, entry.type, depth);
        const Step step = visit(item);
        if (step == Step::Stop)
            return false;
        if (step == Step::Pass)
            continue;
        const UniqueFd inside = enter(item);
        // An item that cannot be entered is passed over silently; only Stop ends the walk.
        if (inside && !walkFolder(inside.get(), item.relative() + "/", depth + 1, visit))
            return false;
    }
    return true;
}

UniqueFd FolderWalk::enter(const Item& item)
{
    if (!followLinks_) {
        // Whatever holds the name now is entered only when it is a folder:
        // a link put there since it was listed is not followed.
        return item.isFolder() ? openBeneath(item.folderFd(), item.name(), O_RDONLY | O_DIRECTORY) : UniqueFd();
    }
    if (!item.leadsToFolder())
        return UniqueFd();
    // The one link at the name, if any, is followed from the folder that
    // listed it, and no folder is entered twice.
    UniqueFd inside(::openat(item.folderFd(), item.name().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    // emplace fails for a device and inode already entered, which ends a loop of links.
    if (!inside || ::fstat(inside.get(), &st) != 0 || !entered_.emplace(st.st_dev, st.st_ino).second)
        return UniqueFd();
    return inside;
}

} // namespace platform
