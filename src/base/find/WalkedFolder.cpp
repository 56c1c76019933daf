/*
 * Keeps each listed folder as a path relative to the walk's root, plus the device and inode seen
 * when it was listed. Every folder of one walk shares a Tree that owns the root descriptor and a
 * small ring of recently opened descriptors. open() hands back the root as it is; for any other
 * folder it reuses a descriptor that a caller still holds, or opens the folder beneath the root,
 * checks its identity, then publishes it to the weak pointer and to the ring.
 */
#include "base/find/WalkedFolder.h"

#include "platform/HeldFolder.h"

#include <array>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>

struct WalkedFolder::Tree {
    Descriptor root;
    std::mutex mutex;
    // The folders used last, kept open: files of one folder come one after
    // another, several threads at a time.
    std::array<Descriptor, 8> recent;
    size_t nextRecent = 0;
};

WalkedFolder::WalkedFolder(std::shared_ptr<Tree> tree, std::string relative, std::filesystem::path path,
                           dev_t device, ino_t inode)
    : tree_(std::move(tree)), relative_(std::move(relative)), path_(std::move(path)), device_(device), inode_(inode)
{
}

std::shared_ptr<const WalkedFolder> WalkedFolder::root(platform::UniqueFd fd, std::filesystem::path path)
{
    auto tree = std::make_shared<Tree>();
    tree->root = std::make_shared<const platform::UniqueFd>(std::move(fd));
    struct stat info {};
    ::fstat(tree->root->get(), &info);
    return std::make_shared<const WalkedFolder>(std::move(tree), std::string(), std::move(path), info.st_dev,
                                                info.st_ino);
}

std::shared_ptr<const WalkedFolder> WalkedFolder::beneath(const std::shared_ptr<const WalkedFolder>& root,
                                                          std::string relative, std::filesystem::path path,
                                                          const struct stat& listed)
{
    // The child holds the root's Tree, which keeps the root descriptor open for as long as this
    // folder lives.
    return std::make_shared<const WalkedFolder>(root->tree_, std::move(relative), std::move(path), listed.st_dev,
                                                listed.st_ino);
}

WalkedFolder::Opened WalkedFolder::open() const
{
    // The root is neither reopened nor checked, since its descriptor lives in the Tree.
    if (relative_.empty())
        return {tree_->root};
    // Held across the open and the check, so that concurrent callers of this folder wait and then
    // share one descriptor through open_.
    std::lock_guard lock(mutex_);
    // Succeeds only while a caller or a ring slot still holds a descriptor from an earlier open.
    if (Descriptor shared = open_.lock())
        return {std::move(shared)};
    auto fd = std::make_shared<const platform::UniqueFd>(
        platform::openBeneath(tree_->root->get(), relative_, O_RDONLY | O_DIRECTORY | O_NONBLOCK));
    if (!*fd) {
        // Read at once, before fstat or any later call can overwrite errno.
        const int number = errno;
        // A link where a folder of the path was, or the folder gone.
        const bool changed = number == ELOOP || number == ENOTDIR || number == ENOENT || number == EXDEV;
        return {nullptr, changed, number};
    }
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0)
        return {nullptr, false, errno};
    // Opened, but it is another folder: reported as changed with errorNumber 0.
    if (info.st_dev != device_ || info.st_ino != inode_)
        return {nullptr, true, 0};
    open_ = fd;
    // The tree's lock is taken while this folder's lock is held; keep the order folder first, tree
    // second, anywhere both are needed.
    std::lock_guard recentLock(tree_->mutex);
    tree_->recent[tree_->nextRecent] = fd;
    tree_->nextRecent = (tree_->nextRecent + 1) % tree_->recent.size();
    return {std::move(fd)};
}
