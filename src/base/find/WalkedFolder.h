#pragma once
// A folder the walk listed, reached again when a file of it is used rather
// than held open from the walk on: a tree of many folders would otherwise
// need a descriptor for each. It is opened beneath the walk's root, which
// stays open, through no link, and taken only while it is still the folder
// that was listed (the same device and inode); another user who renamed a
// folder of the path, or put a link in its place, meanwhile is refused, not
// followed. While anyone has it open, the others share that descriptor, and
// the few folders used last stay open so that their next files need no
// new open: what a tree holds open is bounded, not one per folder.
// Safe to use from several threads. Nothing here throws.

#include "platform/UniqueFd.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

class WalkedFolder {
public:
    using Descriptor = std::shared_ptr<const platform::UniqueFd>;

    // The walk's root, open as `fd`: held as long as any folder of its tree.
    static std::shared_ptr<const WalkedFolder> root(platform::UniqueFd fd, std::filesystem::path path);
    // The folder at `relative` ("a/b") beneath `root`, as `listed` (its
    // status when the walk opened it) describes it.
    static std::shared_ptr<const WalkedFolder> beneath(const std::shared_ptr<const WalkedFolder>& root,
                                                       std::string relative, std::filesystem::path path,
                                                       const struct stat& listed);

    struct Opened {
        // Null when the folder could not be opened.
        Descriptor fd;
        // Why not: the folder is no longer the one listed (a link or another
        // folder in its place, or gone), or errno of the open.
        bool changed = false;
        int errorNumber = 0;
    };
    // This folder, open for as long as the caller keeps `fd`.
    [[nodiscard]] Opened open() const;

    // For messages only.
    const std::filesystem::path& path() const { return path_; }

    struct Tree;
    WalkedFolder(std::shared_ptr<Tree> tree, std::string relative, std::filesystem::path path, dev_t device,
                 ino_t inode);

private:
    std::shared_ptr<Tree> tree_;
    std::string relative_;
    std::filesystem::path path_;
    dev_t device_;
    ino_t inode_;
    // The descriptor while someone has it open. One thread opens it while
    // the others wait to share it; threads on other folders do not wait.
    mutable std::mutex mutex_;
    mutable std::weak_ptr<const platform::UniqueFd> open_;
};
