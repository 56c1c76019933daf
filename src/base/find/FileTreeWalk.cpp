#include "base/find/FileTreeWalk.h"

#include "base/find/FindTextError.h"
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace FileTreeWalk {

namespace {

using Descriptor = WalkedFolder::Descriptor;

// A folder listed but not opened yet, with the one that listed it.
struct Pending {
    Descriptor parent;
    std::string name;
    // Beneath the root, for opening it again later.
    std::string relative;
    std::filesystem::path path;
};

platform::Error cannotWalk(const std::filesystem::path& path, int number)
{
    return FindTextError::make(FindTextError::FileUnreadable,
                               "cannot walk " + path.string() + ": " + std::strerror(number));
}

} // namespace

Result regularFiles(const std::filesystem::path& root)
{
    Result result;
    constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
    // Waits as a stack: only the folders on the way down to the one being
    // listed keep theirs open, each until its last subfolder is opened.
    std::vector<Pending> toOpen;
    // The root is the one name the caller gave: a link there is followed.
    platform::UniqueFd rootFd(::open(root.c_str(), FolderFlags));
    if (!rootFd) {
        result.error = cannotWalk(root, errno);
        return result;
    }
    const std::shared_ptr<const WalkedFolder> rootFolder = WalkedFolder::root(std::move(rootFd), root);
    // Lists one folder: its files are handed out, its folders wait their
    // turn. The files do not keep it open; it is opened again for them.
    const auto list = [&](const Descriptor& folder, const Pending& where) {
        const std::optional<std::vector<std::string>> names = platform::folderEntryNames(folder->get());
        if (!names) {
            result.error = cannotWalk(where.path, errno);
            return false;
        }
        std::shared_ptr<const WalkedFolder> walked = where.relative.empty() ? rootFolder : nullptr;
        for (const std::string& name : *names) {
            struct stat info {};
            if (::fstatat(folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) // removed since it was listed
                    continue;
                result.error = cannotWalk(where.path / name, errno);
                return false;
            }
            if (S_ISDIR(info.st_mode)) {
                toOpen.push_back({folder, name, where.relative.empty() ? name : where.relative + "/" + name,
                                  where.path / name});
            } else if (S_ISREG(info.st_mode)) {
                if (!walked) {
                    struct stat listed {};
                    if (::fstat(folder->get(), &listed) != 0) {
                        result.error = cannotWalk(where.path, errno);
                        return false;
                    }
                    walked = WalkedFolder::beneath(rootFolder, where.relative, where.path, listed);
                }
                result.files.push_back({walked, name, where.path / name, static_cast<uint64_t>(info.st_size)});
            }
        }
        return true;
    };
    if (!list(rootFolder->open().fd, Pending{nullptr, {}, {}, root}))
        return result;
    while (!toOpen.empty()) {
        const Pending next = std::move(toOpen.back());
        toOpen.pop_back();
        const auto folder = std::make_shared<const platform::UniqueFd>(
            ::openat(next.parent->get(), next.name.c_str(), FolderFlags | O_NOFOLLOW));
        if (!*folder) {
            // Swapped for a link or a file, or removed, since it was listed:
            // no longer a folder of the tree.
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT)
                continue;
            result.error = cannotWalk(next.path, errno);
            return result;
        }
        if (!list(folder, next))
            return result;
    }
    return result;
}

} // namespace FileTreeWalk
