/*
 * Opens a walked file and its folder, turning each way the open can fail into a FindTextError that
 * names the path. openToRead first takes the folder through openFolder, then opens the name
 * relative to that descriptor and checks with fstat that it got a regular file; kindOf gives the
 * wording for anything else. Each failure sets `error` and returns an empty descriptor.
 */
#include "base/find/FileInFolder.h"

#include "base/find/FindTextError.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// Called only for a mode that is not a regular file; a link is refused earlier by O_NOFOLLOW, so
// the default covers the rest.
const char* kindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFDIR:
        return "a folder";
    default:
        return "another kind of file";
    }
}

} // namespace

WalkedFolder::Descriptor FileInFolder::openFolder(const char* doing, std::optional<platform::Error>& error) const
{
    WalkedFolder::Opened opened = folder->open();
    // A folder that changed is reported as FileChanged, apart from an open that merely failed, so
    // the caller can tell the two apart.
    if (opened.changed)
        error = FindTextError::make(FindTextError::FileChanged, std::string("did not ") + doing + " " + path.string() +
                                                                    ": the folder " + folder->path().string() +
                                                                    " changed while it was used, and the file is "
                                                                    "left as it is");
    else if (!opened.fd)
        error = FindTextError::make(FindTextError::FileUnreadable, "cannot open " + folder->path().string() + ": " +
                                                                       std::strerror(opened.errorNumber));
    return std::move(opened.fd);
}

platform::UniqueFd FileInFolder::openToRead(struct stat& info, std::optional<platform::Error>& error) const
{
    const WalkedFolder::Descriptor folderFd = openFolder("read", error);
    if (!folderFd)
        return platform::UniqueFd();
    // Without O_NONBLOCK a FIFO put in the file's place would hold the open
    // until someone writes to it.
    platform::UniqueFd fd(
        ::openat(folderFd->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        const int number = errno;
        // ELOOP under O_NOFOLLOW means the name is now a link; any other errno is an ordinary open
        // failure.
        error = number == ELOOP ? FindTextError::make(FindTextError::FileChanged,
                                                      "did not read " + path.string() +
                                                          ": it was replaced by a link, which is left as it is")
                                : FindTextError::make(FindTextError::FileUnreadable,
                                                      "cannot open " + path.string() + ": " + std::strerror(number));
        return fd;
    }
    if (::fstat(fd.get(), &info) != 0) {
        error = FindTextError::make(FindTextError::FileUnreadable,
                                    "cannot open " + path.string() + ": " + std::strerror(errno));
        return platform::UniqueFd();
    }
    // Checked on the descriptor itself, so a swap of the name after the open cannot change what is
    // read.
    if (!S_ISREG(info.st_mode)) {
        error = FindTextError::make(FindTextError::FileChanged, "did not read " + path.string() + ": it is now " +
                                                                    kindOf(info.st_mode) +
                                                                    ", not a regular file, and is left as it is");
        return platform::UniqueFd();
    }
    return fd;
}
