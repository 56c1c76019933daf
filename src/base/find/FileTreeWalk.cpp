#include "base/find/FileTreeWalk.h"

#include "base/find/FindTextError.h"
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace FileTreeWalk {

namespace {

using Folder = std::shared_ptr<const platform::UniqueFd>;

// A folder listed but not opened yet, with the one that listed it.
struct Pending {
    Folder parent;
    std::string name;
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
    std::vector<Pending> toOpen;
    // Lists one folder: its files are handed out, its folders wait their turn.
    const auto list = [&](const Folder& folder, const std::filesystem::path& path) {
        const std::optional<std::vector<std::string>> names = platform::folderEntryNames(folder->get());
        if (!names) {
            result.error = cannotWalk(path, errno);
            return false;
        }
        for (const std::string& name : *names) {
            struct stat info {};
            if (::fstatat(folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) // removed since it was listed
                    continue;
                result.error = cannotWalk(path / name, errno);
                return false;
            }
            if (S_ISDIR(info.st_mode))
                toOpen.push_back({folder, name, path / name});
            else if (S_ISREG(info.st_mode))
                result.files.push_back({folder, name, path / name, static_cast<uint64_t>(info.st_size)});
        }
        return true;
    };
    // The root is the one name the caller gave: a link there is followed.
    const auto rootFolder = std::make_shared<const platform::UniqueFd>(::open(root.c_str(), FolderFlags));
    if (!*rootFolder) {
        result.error = cannotWalk(root, errno);
        return result;
    }
    if (!list(rootFolder, root))
        return result;
    while (!toOpen.empty()) {
        Pending next = std::move(toOpen.back());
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
        if (!list(folder, next.path))
            return result;
    }
    return result;
}

} // namespace FileTreeWalk
