#include "platform/StagingDirectory.h"

#include "platform/FileSystem.h"
#include "platform/PathString.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace platform {

namespace {

constexpr const char* MarkerName = "marker";
constexpr const char* WorkName = "work";
constexpr std::string_view MarkerText = "org.coffer.Coffer staging folder\n";

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool ownedHere(const struct stat& st) { return st.st_uid == ::geteuid(); }

// The marker of an abandoned folder of ours, locked now by the caller; an
// invalid descriptor for anything else.
UniqueFd lockAbandonedMarker(int folderFd)
{
    UniqueFd marker(::openat(folderFd, MarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!marker || ::fstat(marker.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ownedHere(st) ||
        static_cast<size_t>(st.st_size) != MarkerText.size())
        return UniqueFd();
    if (::flock(marker.get(), LOCK_EX | LOCK_NB) != 0)
        return UniqueFd();
    // Read under the lock: a live job writes the text only once it holds it.
    char text[MarkerText.size()];
    const std::optional<size_t> got = readAllAt(marker.get(), text, sizeof text, 0);
    if (!got || std::string_view(text, *got) != MarkerText)
        return UniqueFd();
    return marker;
}

} // namespace

std::optional<StagingDirectory> StagingDirectory::make(const std::string& parent, const std::string& prefix,
                                                      mode_t workMode)
{
    std::string base = parent;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    removeAbandoned(base, prefix);
    std::string folder = appendingPathComponent(base, prefix + std::to_string(::getpid()) + "-XXXXXX");
    if (!::mkdtemp(folder.data()))
        return std::nullopt;
    const UniqueFd folderFd(::open(folder.c_str(), FolderFlags));
    UniqueFd marker(folderFd ? ::openat(folderFd.get(), MarkerName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                        0600)
                             : -1);
    // The text is written only under the lock, so that a cleaner that
    // takes the lock first finds no text and leaves the folder alone.
    const bool marked = marker && ::flock(marker.get(), LOCK_EX) == 0 &&
                        writeAll(marker.get(), MarkerText.data(), MarkerText.size()) &&
                        ::mkdirat(folderFd.get(), WorkName, workMode) == 0;
    if (!marked) {
        const int number = errno;
        if (folderFd)
            (void)removeContents(folderFd.get());
        ::rmdir(folder.c_str());
        errno = number;
        return std::nullopt;
    }
    return StagingDirectory(std::move(folder), std::move(marker));
}

void StagingDirectory::removeAbandoned(const std::string& parent, const std::string& prefix)
{
    const UniqueFd parentFd(::open(parent.c_str(), FolderFlags));
    if (!parentFd)
        return;
    const auto candidates =
        folderEntryNames(parentFd.get(), [&prefix](std::string_view name) { return name.starts_with(prefix); });
    if (!candidates)
        return;
    for (const std::string& name : *candidates) {
        const UniqueFd folderFd(::openat(parentFd.get(), name.c_str(), FolderFlags | O_NONBLOCK));
        struct stat st {};
        if (!folderFd || ::fstat(folderFd.get(), &st) != 0 || !ownedHere(st))
            continue;
        const UniqueFd marker = lockAbandonedMarker(folderFd.get());
        if (!marker)
            continue;
        // Emptied through the descriptor of the folder whose marker was
        // judged; its name is removed only while it still names that folder.
        if (!removeContents(folderFd.get()))
            continue;
        struct stat now {};
        if (::fstatat(parentFd.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            (void)::unlinkat(parentFd.get(), name.c_str(), AT_REMOVEDIR);
    }
}

StagingDirectory::StagingDirectory(std::string folder, UniqueFd marker)
    : folder_(std::move(folder)), work_(appendingPathComponent(folder_, WorkName)), marker_(std::move(marker))
{
}

StagingDirectory& StagingDirectory::operator=(StagingDirectory&& other) noexcept
{
    if (this != &other) {
        remove();
        folder_ = std::move(other.folder_);
        work_ = std::move(other.work_);
        marker_ = std::move(other.marker_);
    }
    return *this;
}

StagingDirectory::~StagingDirectory() { remove(); }

void StagingDirectory::remove()
{
    if (!marker_)
        return;
    const UniqueFd parentFd(::open(deletingLastPathComponent(folder_).c_str(), FolderFlags));
    if (parentFd)
        (void)removeTreeAt(parentFd.get(), std::string(lastPathComponent(folder_)).c_str());
    marker_.reset();
}

void StagingDirectory::forget()
{
    // Closing this descriptor leaves the lock to the other copies of it.
    marker_.reset();
}

void StagingDirectory::disown()
{
    if (!marker_)
        return;
    const UniqueFd folderFd(::open(folder_.c_str(), FolderFlags));
    if (folderFd)
        (void)::unlinkat(folderFd.get(), MarkerName, 0);
    marker_.reset();
}

} // namespace platform
