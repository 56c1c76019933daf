/*
 * Walks a folder tree depth-first while holding only one open folder descriptor. It moves down
 * with openat and back up through "..", so no full path is ever built, and trees deeper than the
 * system's path limit can be walked. enter sees each entry before its contents and decides whether
 * a folder is entered. The optional leave sees each entered folder after its contents, from its
 * parent. Symlinks are never followed. removeContents uses the walk to delete everything below
 * root while keeping root itself.
 */
#include "FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace FolderWalk {

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> namesIn(int fd)
{
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // passed and the walk keeps fd. If the duplication fails, fdopendir fails too and the name
    // list is empty.
    DIR* dir = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

struct Frame {
    std::vector<std::string> names;
    size_t next = 0;
};

} // namespace

bool walk(const std::string& root, const std::function<bool(const Item&)>& enter,
          const std::function<void(const Item&)>& leave)
{
    int fd = ::open(root.c_str(), FolderFlags);
    if (fd < 0)
        return false;
    // Each frame reads all of its folder's names up front, so entries deleted during the walk do
    // not disturb the listing.
    std::vector<Frame> frames {{namesIn(fd)}};
    std::vector<std::string> trail;
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next < frame.names.size()) {
            const std::string name = frame.names[frame.next++];
            struct stat st { };
            // An entry that can no longer be stat'ed, such as one already removed, is skipped.
            if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Folders are entered only when enter agrees; other entries are offered to enter and
            // never descended into.
            if (!enter({fd, name, st, trail}) || !S_ISDIR(st.st_mode))
                continue;
            const int child = ::openat(fd, name.c_str(), FolderFlags);
            if (child < 0)
                continue;
            ::close(fd);
            fd = child;
            trail.push_back(name);
            frames.push_back({namesIn(fd)});
            continue;
        }
        frames.pop_back();
        if (frames.empty())
            break;
        // Back up through "..": the walk holds one folder, not one per level.
        const int parent = ::openat(fd, "..", FolderFlags);
        ::close(fd);
        // If the parent cannot be reopened, the walk ends early and returns false.
        if (parent < 0)
            return false;
        fd = parent;
        const std::string name = trail.back();
        trail.pop_back();
        struct stat st { };
        // Each folder is stat'ed again from its parent after its contents are done, and that
        // status is passed to leave.
        if (leave && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            leave({fd, name, st, trail});
    }
    ::close(fd);
    return true;
}

void removeContents(const std::string& root)
{
    walk(
        root,
        [](const Item& item) {
            if (S_ISDIR(item.status.st_mode)) {
                // A folder without full owner permissions gets 0700 first, so it can be listed and
                // emptied.
                if ((item.status.st_mode & 0700) != 0700)
                    ::fchmodat(item.folderFd, item.name.c_str(), 0700, 0);
                return true;
            }
            ::unlinkat(item.folderFd, item.name.c_str(), 0);
            // A non-folder is unlinked and not entered. Each folder is removed in leave, after its
            // contents are gone.
            return false;
        },
        [](const Item& item) { ::unlinkat(item.folderFd, item.name.c_str(), AT_REMOVEDIR); });
}

} // namespace FolderWalk
