/*
 * Records every path under a folder as one line of text and compares two such records. of()
 * describes the root, then each item FolderWalk reports, keyed by its slash-joined relative path.
 * describe() writes the mode, size, nanosecond modification time, link count and inode number. It
 * adds a link's target, or the bytes of a regular file up to 64 KiB. differences() compares the
 * two maps key by key.
 */
#include "TreeSnapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include "FolderWalk.h"

namespace {

// Bytes kept whole, so a rewrite with the same size and time still shows.
constexpr off_t ContentLimit = 64 * 1024;

std::string describe(int folderFd, const std::string& name, const struct stat& st)
{
    std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
        std::to_string(st.st_nlink) + " " + std::to_string(st.st_ino);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlinkat(folderFd, name.c_str(), target, sizeof target);
        // readlinkat adds no NUL and returns -1 on failure, so only a positive count is used.
        text += " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISREG(st.st_mode) && st.st_size <= ContentLimit) {
        // O_NOFOLLOW stops a link that took the file's place after the lstat from being read
        // through.
        const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        const ssize_t n = fd >= 0 ? ::pread(fd, bytes.data(), bytes.size(), 0) : -1;
        if (fd >= 0)
            ::close(fd);
        text += " " + bytes.substr(0, n > 0 ? static_cast<size_t>(n) : 0);
    }
    return text;
}

std::string joined(const std::vector<std::string>& trail, const std::string& name)
{
    std::string path;
    for (const std::string& folder : trail)
        path += folder + "/";
    return path + name;
}

} // namespace

TreeSnapshot TreeSnapshot::of(const std::string& root, const std::string& excluded)
{
    TreeSnapshot snapshot;
    struct stat st { };
    // The root is looked up as given, through AT_FDCWD, and stored under the key ".".
    snapshot.items_["."] = ::lstat(root.c_str(), &st) == 0 ? describe(AT_FDCWD, root, st) : "missing";
    const bool walked = FolderWalk::walk(root, [&](const FolderWalk::Item& item) {
        if (item.trail.size() >= MaxDepth) {
            // Every item past the depth limit in one folder maps to the same "<deeper>" key, so
            // each such folder leaves one line however much it holds.
            snapshot.items_[joined(item.trail, "<deeper>")] = "something";
            return false;
        }
        const std::string path = joined(item.trail, item.name);
        if (path == excluded)
            return false;
        snapshot.items_[path] = describe(item.folderFd, item.name, item.status);
        return true;
    });
    if (!walked)
        snapshot.items_["<walk>"] = "failed";
    return snapshot;
}

std::string TreeSnapshot::differences(const TreeSnapshot& later) const
{
    std::string lines;
    for (const auto& [path, before] : items_) {
        const auto after = later.items_.find(path);
        if (after == later.items_.end())
            lines += "removed " + path + "\n";
        else if (after->second != before)
            lines += "changed " + path + "\n";
    }
    for (const auto& [path, description] : later.items_)
        if (!items_.count(path))
            lines += "added " + path + "\n";
    return lines;
}
