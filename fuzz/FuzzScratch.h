#pragma once
// A scratch destination for fuzz targets that extract: a private folder in
// memory when the system has one there (so the files made and removed for
// every input never wait for a disk) holding only "dest", checked after
// each extraction for anything written beside it, and emptied between
// inputs. Both run thousands of times a second under the sanitizers, so
// they read folders with getdents64 into a buffer of their own: no
// allocation, no stream per folder, two calls to look at the scratch.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// What a target does around the code it tries (preparing an input,
// emptying its scratch) is left out of the coverage: its loops then neither
// count as features nor pay a comparison callback per byte or name.
#define FUZZ_UNCOUNTED __attribute__((no_sanitize("coverage")))

namespace fuzzscratch {

// Where scratch folders go: memory when the system has it there.
inline std::string parentFolder()
{
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

inline constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Reads a folder's names a buffer at a time.
class Listing {
public:
    explicit Listing(int fd) : fd_(fd) { ::lseek(fd_, 0, SEEK_SET); }

    // The next name but "." and "..", with whether it is a folder (or may
    // be one); nullptr at the end.
    FUZZ_UNCOUNTED const char* next(bool& mayBeFolder)
    {
        for (;;) {
            if (at_ >= filled_) {
                const long got = ::syscall(SYS_getdents64, fd_, buffer_, sizeof buffer_);
                if (got <= 0)
                    return nullptr;
                filled_ = static_cast<size_t>(got);
                at_ = 0;
            }
            const auto* entry = reinterpret_cast<const Entry*>(buffer_ + at_);
            at_ += entry->reclen;
            const char* name = entry->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            mayBeFolder = entry->type == DT_DIR || entry->type == DT_UNKNOWN;
            return name;
        }
    }

private:
    // The kernel's linux_dirent64.
    struct Entry {
        uint64_t inode;
        int64_t offset;
        unsigned short reclen;
        unsigned char type;
        char name[1];
    };

    int fd_;
    alignas(8) char buffer_[8192];
    size_t filled_ = 0;
    size_t at_ = 0;
};

// Removes everything below the folder open as `folder`, going down with one
// folder open at a time (a destination thousands of folders deep costs no
// more descriptors) and giving a folder its owner's rights back before
// emptying it. False when something stays.
FUZZ_UNCOUNTED inline bool emptyFolder(int folder)
{
    int fd = ::openat(folder, ".", FolderFlags);
    size_t depth = 0;
    while (fd >= 0) {
        bool changed = false;
        bool stays = false;
        int child = -1;
        Listing listing(fd);
        bool mayBeFolder = false;
        while (const char* name = listing.next(mayBeFolder)) {
            if ((!mayBeFolder && ::unlinkat(fd, name, 0) == 0) || ::unlinkat(fd, name, AT_REMOVEDIR) == 0) {
                changed = true;
                continue;
            }
            if (mayBeFolder || errno == ENOTEMPTY) {
                ::fchmodat(fd, name, 0700, 0);
                child = ::openat(fd, name, FolderFlags);
                if (child >= 0)
                    break;
            }
            stays = true;
        }
        if (child >= 0) {
            ::close(fd);
            fd = child;
            ++depth;
            continue;
        }
        // Removing while reading may hide a name: read again until a
        // reading finds nothing to remove.
        if (changed)
            continue;
        if (stays || depth == 0)
            break;
        // Up through "..": the folder just emptied goes with the next reading.
        const int parent = ::openat(fd, "..", FolderFlags);
        ::close(fd);
        fd = parent;
        --depth;
    }
    const bool emptied = fd >= 0 && depth == 0 && [&] {
        bool mayBeFolder = false;
        return Listing(fd).next(mayBeFolder) == nullptr;
    }();
    if (fd >= 0)
        ::close(fd);
    return emptied;
}

// Aborts, saying why: what a fuzz target finds wrong is a finding.
[[noreturn]] inline void fail(const char* why)
{
    std::fprintf(stderr, "fuzz scratch: %s\n", why);
    std::abort();
}

class Scratch {
public:
    explicit Scratch(const char* prefix)
    {
        std::string folder = parentFolder() + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return;
        root_ = folder;
        rootFd_ = ::open(root_.c_str(), FolderFlags);
        if (::mkdir(destination().c_str(), 0700) == 0)
            destinationFd_ = ::open(destination().c_str(), FolderFlags);
    }
    ~Scratch()
    {
        if (rootFd_ >= 0) {
            (void)emptyFolder(rootFd_);
            ::close(rootFd_);
        }
        if (destinationFd_ >= 0)
            ::close(destinationFd_);
        if (!root_.empty())
            ::rmdir(root_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool ok() const { return rootFd_ >= 0 && destinationFd_ >= 0; }
    std::string destination() const { return root_ + "/dest"; }

    // Aborts when anything but the destination folder stands beside it, or
    // the name an escape towards /tmp would take exists.
    FUZZ_UNCOUNTED void requireConfined() const
    {
        Listing listing(rootFd_);
        bool mayBeFolder = false;
        const char* name = listing.next(mayBeFolder);
        if (!name || std::string_view(name) != "dest" || !mayBeFolder || listing.next(mayBeFolder))
            fail("something was written beside the destination");
        struct stat st { };
        struct stat held { };
        if (::lstat(destination().c_str(), &st) != 0 || ::fstat(destinationFd_, &held) != 0 ||
            st.st_dev != held.st_dev || st.st_ino != held.st_ino)
            fail("the destination was replaced");
        if (::lstat("/tmp/coffer-fuzz-escaped", &st) == 0)
            fail("something was written in /tmp");
    }

    // Empties the destination for the next input.
    void clear() const
    {
        if (!emptyFolder(destinationFd_))
            fail("the destination cannot be emptied");
    }

private:
    std::string root_;
    int rootFd_ = -1;
    int destinationFd_ = -1;
};

} // namespace fuzzscratch
