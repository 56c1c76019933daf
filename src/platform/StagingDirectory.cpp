#include "platform/StagingDirectory.h"

#include "platform/FileSystem.h"
#include "platform/PathString.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {

namespace {

constexpr const char* MarkerName = "marker";
constexpr const char* WorkName = "work";
constexpr std::string_view MarkerText = "org.coffer.Coffer staging folder\n";
constexpr mode_t FolderMode = 0700;
constexpr mode_t MarkerMode = 0600;

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool ownedHere(const struct stat& st) { return st.st_uid == ::geteuid(); }

// Ours with the permission bits we give it. The set-group-ID bit is not
// among them: a folder made in a setgid folder (a team's 2775 folder, the
// everyday case) is given it by the kernel, and nobody else could set it.
bool oursWithMode(const struct stat& st, mode_t mode) { return ownedHere(st) && (st.st_mode & 0777) == mode; }

// The marker of an abandoned folder of ours, locked now by the caller; an
// invalid descriptor for anything else. Only this user could have made a
// private single-link file of this user's in a private folder of this
// user's: a marker text someone else wrote, or linked or moved in, is not
// one.
UniqueFd lockAbandonedMarker(int folderFd)
{
    UniqueFd marker(::openat(folderFd, MarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!marker || ::fstat(marker.get(), &st) != 0 || !S_ISREG(st.st_mode) || !oursWithMode(st, MarkerMode) ||
        st.st_nlink != 1 ||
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

// Six letters or digits, as mkdtemp would choose.
std::string randomSuffix()
{
    static constexpr std::string_view Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(std::rand());
    std::string suffix;
    for (const unsigned char byte : bytes)
        suffix += Letters[byte % Letters.size()];
    return suffix;
}

// Makes a new folder of ours in the folder open as `parentFd` and opens it;
// its name goes to `name`.
UniqueFd makeFolderIn(int parentFd, const std::string& stem, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + randomSuffix();
        if (::mkdirat(parentFd, name.c_str(), FolderMode) == 0)
            break;
        if (errno != EEXIST)
            return UniqueFd();
        name.clear();
    }
    if (name.empty())
        return UniqueFd();
    UniqueFd folder(::openat(parentFd, name.c_str(), FolderFlags));
    // Made a moment ago, but someone may have renamed another folder to its
    // name since: only the empty private folder of ours is taken. Another
    // user's, or one that holds anything, is not the one made here and is
    // left alone.
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0)
        return UniqueFd();
    const std::optional<std::vector<std::string>> inside = folderEntryNames(folder.get());
    if (!ownedHere(st) || !inside || !inside->empty()) {
        errno = EEXIST;
        return UniqueFd();
    }
    // Empty and this user's, so made here, but not as asked: it goes at
    // once rather than stay hidden where no cleaner would take it (without
    // its marker it is no leftover of ours), and only while its name still
    // names it.
    if (!oursWithMode(st, FolderMode & ~fileCreationMask())) {
        (void)removeHeldFolder(parentFd, name.c_str(), folder.get());
        errno = EEXIST;
        return UniqueFd();
    }
    // The umask may have taken more: ours only when it is exactly private.
    // The set-group-ID bit stays, so that what is made inside takes the
    // folder's group as anything made there does.
    if ((st.st_mode & 0777) != FolderMode && ::fchmod(folder.get(), FolderMode | (st.st_mode & S_ISGID)) != 0)
        return UniqueFd();
    return folder;
}

} // namespace

std::optional<StagingDirectory> StagingDirectory::make(const std::string& parent, const std::string& prefix,
                                                      mode_t workMode)
{
    // The folder the user named is looked up once; all else is beneath it.
    UniqueFd parentFd(::open(std::string(withoutTrailingSlashes(parent)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd)
        return std::nullopt;
    return makeIn(std::move(parentFd), parent, prefix, workMode);
}

std::optional<StagingDirectory> StagingDirectory::make(int parentFd, const std::string& parent,
                                                      const std::string& prefix, mode_t workMode)
{
    UniqueFd held(::fcntl(parentFd, F_DUPFD_CLOEXEC, 0));
    if (!held)
        return std::nullopt;
    return makeIn(std::move(held), parent, prefix, workMode);
}

std::optional<StagingDirectory> StagingDirectory::makeIn(UniqueFd parentFd, const std::string& parent,
                                                        const std::string& prefix, mode_t workMode)
{
    const std::string base(withoutTrailingSlashes(parent));
    removeAbandonedIn(parentFd.get(), prefix);
    std::string name;
    UniqueFd folderFd = makeFolderIn(parentFd.get(), prefix + std::to_string(::getpid()) + "-", name);
    if (!folderFd)
        return std::nullopt;
    UniqueFd marker(::openat(folderFd.get(), MarkerName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             MarkerMode));
    UniqueFd workFd;
    // The text is written only under the lock, so that a cleaner that
    // takes the lock first finds no text and leaves the folder alone.
    const bool marked = marker && ::fchmod(marker.get(), MarkerMode) == 0 && ::flock(marker.get(), LOCK_EX) == 0 &&
                        writeAll(marker.get(), MarkerText.data(), MarkerText.size()) &&
                        ::mkdirat(folderFd.get(), WorkName, workMode) == 0 &&
                        (workFd = UniqueFd(::openat(folderFd.get(), WorkName, FolderFlags))).valid();
    if (!marked) {
        const int number = errno;
        (void)removeHeldFolder(parentFd.get(), name.c_str(), folderFd.get());
        errno = number;
        return std::nullopt;
    }
    return StagingDirectory(appendingPathComponent(base, name), std::move(parentFd), std::move(folderFd),
                            std::move(workFd), std::move(marker));
}

UniqueFd StagingDirectory::holdFolder(const std::string& path)
{
    return UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool StagingDirectory::namesFolder(const std::string& path, int folderFd)
{
    struct stat named {};
    struct stat held {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(folderFd, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

void StagingDirectory::removeAbandoned(const std::string& parent, const std::string& prefix)
{
    const UniqueFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd)
        removeAbandonedIn(parentFd.get(), prefix);
}

void StagingDirectory::removeAbandonedIn(int parentFd, const std::string& prefix)
{
    const auto candidates =
        folderEntryNames(parentFd, [&prefix](std::string_view name) { return name.starts_with(prefix); });
    if (!candidates)
        return;
    for (const std::string& name : *candidates) {
        const UniqueFd folderFd(::openat(parentFd, name.c_str(), FolderFlags | O_NONBLOCK));
        struct stat st {};
        if (!folderFd || ::fstat(folderFd.get(), &st) != 0 || !oursWithMode(st, FolderMode))
            continue;
        const UniqueFd marker = lockAbandonedMarker(folderFd.get());
        if (!marker)
            continue;
        // Emptied through the descriptor of the folder whose marker was
        // judged; its name is removed only while it still names that folder.
        (void)removeHeldFolder(parentFd, name.c_str(), folderFd.get());
    }
}

StagingDirectory::StagingDirectory(std::string folder, UniqueFd parentFd, UniqueFd folderFd, UniqueFd workFd,
                                   UniqueFd marker)
    : folder_(std::move(folder)), work_(appendingPathComponent(folder_, WorkName)), parentFd_(std::move(parentFd)),
      folderFd_(std::move(folderFd)), workFd_(std::move(workFd)), marker_(std::move(marker))
{
}

StagingDirectory& StagingDirectory::operator=(StagingDirectory&& other) noexcept
{
    if (this != &other) {
        remove();
        folder_ = std::move(other.folder_);
        work_ = std::move(other.work_);
        parentFd_ = std::move(other.parentFd_);
        folderFd_ = std::move(other.folderFd_);
        workFd_ = std::move(other.workFd_);
        marker_ = std::move(other.marker_);
    }
    return *this;
}

StagingDirectory::~StagingDirectory() { remove(); }

std::string StagingDirectory::heldWork() const { return heldPath(workFd_.get()); }

void StagingDirectory::remove()
{
    if (marker_ && folderFd_ && parentFd_)
        (void)removeHeldFolder(parentFd_.get(), std::string(lastPathComponent(folder_)).c_str(), folderFd_.get());
    close();
}

void StagingDirectory::close()
{
    marker_.reset();
    workFd_.reset();
    folderFd_.reset();
    parentFd_.reset();
}

void StagingDirectory::forget()
{
    // Closing this descriptor leaves the lock to the other copies of it.
    close();
}

void StagingDirectory::disown()
{
    if (marker_ && folderFd_)
        (void)::unlinkat(folderFd_.get(), MarkerName, 0);
    close();
}

} // namespace platform
