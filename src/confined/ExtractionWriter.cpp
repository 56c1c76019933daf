/*
 * Places archive entries under one destination folder. It splits each name into confined
 * components, walks to the parent folder one component at a time through descriptors that never
 * follow a link, and creates the item with calls relative to that folder. Every item and folder it
 * makes is recorded by device and inode, and that record decides what a later entry may replace,
 * what a hard link may target and what gets dates and modes. A failing system call has its errno
 * kept by noteSystemError, and failure() turns it into the entry's error, raising it to
 * destinationFailure_ when later entries would meet it too. Folder dates and modes wait in
 * pendingFolders_ until finishFolders.
 */
#include "confined/ExtractionWriter.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/core/BasicBundle.h"
#include "base/files/FileUtil.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/UniqueFd.h"

namespace {


bool isDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Why a name is refused before anything is made for it.
enum class Refusal { None, Invalid, TooLong };

// The components an entry name keeps after confinement; nothing when refused.
std::optional<std::vector<std::string>> confinedComponents(std::string_view name, Refusal* refusal = nullptr)
{
    // Invalid is set first, so every early return below reports it unless a later step changes it.
    if (refusal)
        *refusal = Refusal::Invalid;
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    // The drive prefix is stripped only at the very start: "C:/a" and "C:a" both keep just "a".
    if (name.size() >= 2 && isDriveLetter(name[0]) && name[1] == ':')
        name.remove_prefix(2);
    std::vector<std::string> parts;
    size_t length = 0;
    while (!name.empty()) {
        const size_t separator = name.find_first_of("/\\");
        const std::string_view component = name.substr(0, separator);
        // With no separator left the rest becomes empty and the loop ends; a trailing separator
        // only yields an empty component, which is dropped.
        name = separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
        // ".." is dropped, not resolved: "a/../../x" keeps "a" and "x".
        if (!component.empty() && component != "." && component != "..") {
            parts.emplace_back(component);
            // Each kept component adds one separator's worth, so length - 1 is the joined path's
            // size: "a/bc" gives 2 + 3 = 5, less 1 is 4.
            length += component.size() + 1;
        }
    }
    // "/", "..", "./." and "" leave nothing, which is refused as Invalid.
    if (parts.empty())
        return std::nullopt;
    if (length - 1 > ExtractionWriter::MaxPathLength) {
        if (refusal)
            *refusal = Refusal::TooLong;
        return std::nullopt;
    }
    if (refusal)
        *refusal = Refusal::None;
    return parts;
}

platform::Error refusedName(std::string_view name)
{
    // Runs the confinement again only to learn why it refused: TooLong gets the system's words for
    // ENAMETOOLONG, anything else the generic cause.
    Refusal refusal = Refusal::None;
    confinedComponents(name, &refusal);
    if (refusal == Refusal::TooLong)
        return ExtractionSafety::failedToCreateFile(name, ExtractionSafety::causeOfSystemError(ENAMETOOLONG));
    return ExtractionSafety::failedToCreateFile(name, "its name leaves nothing to make inside the destination");
}

std::string joined(const std::vector<std::string>& parts, size_t count)
{
    // Components are always joined with '/', whatever separator the name used; a count of 0 gives
    // the empty path, the destination itself.
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            path += '/';
        path += parts[i];
    }
    return path;
}

} // namespace

namespace {

// Never follows the item: the C library refuses a link with EOPNOTSUPP.
// A folder's mode goes through platform::changeFolderMode instead.
bool applyFileMode(int folderFd, const std::string& leaf, uint32_t mode)
{
    // A refusal with EOPNOTSUPP counts as done, so an item whose mode cannot be set without
    // following it does not fail the entry.
    if (::fchmodat(folderFd, leaf.c_str(), ExtractionWriter::safeMode(mode, false), AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    return errno == EOPNOTSUPP;
}

bool applyDate(int folderFd, const std::string& leaf, ExtractionWriter::Date date)
{
    // The first time is the access time, left as it is by UTIME_OMIT; only the modification time
    // is set.
    const struct timespec times[2] = {{0, UTIME_OMIT}, date.toTimespec()};
    return ::utimensat(folderFd, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

ExtractionWriter::ExtractionWriter(const std::string& destination) : destination_(platform::shownPath(destination))
{
    // Made and opened in one walk: what is written into is the folder that
    // walk made or found, not whatever holds its name a moment later.
    if (const auto held = platform::HeldFolder::make(destination)) {
        // The held folder is destroyed when this block ends; opening "." through it gives the
        // writer a descriptor of its own to the same folder.
        destinationFd_ = ::openat(held->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (destinationFd_ >= 0)
            return;
    }
    // The cause is the errno left by whichever step failed. Because destinationFd_ stays negative,
    // failure() answers this error for every later entry.
    destinationFailure_ = failedToCreateFile(destination_, ExtractionSafety::causeOfSystemError(errno));
}

platform::Error ExtractionWriter::failure(std::string_view name)
{
    // Both noted values are cleared as they are read, so a stale errno never reaches a later
    // entry's error.
    const int errorNumber = std::exchange(systemError_, 0);
    const bool atDestination = std::exchange(failedAtDestination_, false);
    if (destinationFd_ < 0)
        return *destinationFailure_;
    // A step that noted no errno, such as a failed fstat in makeFolder, gives the bare message
    // without a cause.
    if (errorNumber == 0)
        return failedToCreateFile(name);
    const std::string cause = ExtractionSafety::causeOfSystemError(errorNumber);
    // A refusal counts for the whole destination only when it came from the destination folder
    // itself.
    const bool refusedHere = atDestination && (errorNumber == EACCES || errorNumber == EPERM);
    // Only the first such failure is kept as the destination's.
    if (!destinationFailure_ && (refusedHere || ExtractionSafety::failsWholeDestination(errorNumber)))
        destinationFailure_ = failedToCreateFile(destination_, cause);
    return failedToCreateFile(name, cause);
}

void ExtractionWriter::noteSystemError(bool atDestination)
{
    // Must run right after the failing call, before any other call can change errno.
    systemError_ = errno;
    failedAtDestination_ = atDestination;
}

ExtractionWriter::~ExtractionWriter()
{
    if (destinationFd_ >= 0)
        ::close(destinationFd_);
}

std::optional<std::string> ExtractionWriter::confinedPath(std::string_view name)
{
    const auto parts = confinedComponents(name);
    if (!parts)
        return std::nullopt;
    // confinedPath("\\a\\.\\b") gives "a/b".
    return joined(*parts, parts->size());
}

// The folder named by the first `count` components, opened without following
// a link at any step; missing folders are made when asked.
ExtractionFile::Folder ExtractionWriter::openFolder(const std::vector<std::string>& parts, size_t count, bool create)
{
    // Every step that can fail starts here: what an earlier one noted goes.
    systemError_ = 0;
    failedAtDestination_ = false;
    if (destinationFd_ < 0)
        return nullptr;
    // Entries of one folder tend to come together: the folder opened last is
    // kept, and shared with the files made in it. It stays the folder it was
    // when it was opened safely, since this writer never replaces a folder
    // it walked through.
    // A folder below it is walked to from there: folders listed one level
    // deeper at a time cost one step each, not a walk from the top.
    std::string path = joined(parts, count);
    // A repeat of the last folder costs no system call at all.
    if (lastFolder_ && path == lastFolderPath_)
        return lastFolder_;
    // With "a/b" cached at depth 2, "a/b/c" walks only from b's descriptor over component 2. The
    // '/' check keeps "a/bc" from matching "a/b".
    const bool below = lastFolder_ && lastFolderDepth_ > 0 && path.size() > lastFolderPath_.size() &&
                       path.compare(0, lastFolderPath_.size(), lastFolderPath_) == 0 &&
                       path[lastFolderPath_.size()] == '/';
    const int opened = below ? walkToFolder(lastFolder_->get(), parts, lastFolderDepth_, count, create)
                             : walkToFolder(destinationFd_, parts, 0, count, create);
    if (opened < 0)
        return nullptr;
    // Files made in the old folder hold their own reference to it, so replacing the cache does not
    // close it under them.
    lastFolder_ = std::make_shared<const platform::UniqueFd>(opened);
    lastFolderPath_ = std::move(path);
    lastFolderDepth_ = count;
    return lastFolder_;
}

int ExtractionWriter::walkToFolder(int startFd, const std::vector<std::string>& parts, size_t from, size_t count,
                                   bool create)
{
    // Works on a duplicate so the loop can replace and close descriptors without closing the
    // caller's. A failed duplicate leaves folder invalid, and the loop does nothing.
    platform::UniqueFd folder(::fcntl(startFd, F_DUPFD_CLOEXEC, 0));
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (size_t i = from; i < count && folder.valid(); ++i) {
        const char* component = parts[i].c_str();
        // A symbolic link or a non-folder at this component makes the open fail instead of being
        // followed.
        int next = ::openat(folder.get(), component, kFlags);
        // Only a missing component is made, and only when asked; a lookup stops here.
        if (next < 0 && errno == ENOENT && create) {
            // Made with 0777 under the creation mask; its own mode is applied later by
            // finishFolders.
            const bool made = ::mkdirat(folder.get(), component, 0777) == 0;
            // EEXIST means something took the name between the open and the mkdir. It is reopened
            // with the same flags, so a link put there still fails.
            if (!made && errno != EEXIST) {
                // The destination itself refused only when the walk started there and failed at
                // its first component.
                noteSystemError(startFd == destinationFd_ && i == 0);
                return -1;
            }
            next = ::openat(folder.get(), component, kFlags);
            struct stat st {};
            // Only a folder this call made is remembered, so a folder that was there before never
            // gets dates or modes.
            if (made && next >= 0 && ::fstat(next, &st) == 0)
                remember(st);
        }
        // A negative next makes folder invalid, which ends the loop and returns the failure.
        if (next < 0)
            noteSystemError(startFd == destinationFd_ && i == 0);
        folder.reset(next);
    }
    // The caller takes ownership of the descriptor.
    return folder.release();
}

std::optional<platform::Error> ExtractionWriter::makeFolder(std::string_view name, std::optional<Date> date)
{
    const auto parts = confinedComponents(name);
    if (!parts)
        return refusedName(name);
    // Walks the full path, so the folder itself is made too.
    const ExtractionFile::Folder folder = openFolder(*parts, parts->size(), true);
    struct stat st {};
    // The folder's identity is needed to tell whether this writer made it.
    if (!folder || ::fstat(folder->get(), &st) != 0)
        return failure(name);
    // Only a folder this writer made takes a date, and it is held until finishFolders because
    // writing its contents would move it again.
    if (date && isMade(st))
        pendingFolders_[joined(*parts, parts->size())].date = date;
    return std::nullopt;
}

ExtractionFile ExtractionWriter::createFile(std::string_view name)
{
    auto parts = confinedComponents(name);
    if (!parts)
        return ExtractionFile(refusedName(name));
    // Only the parent is walked to; a one-component name opens the destination itself (count 0).
    ExtractionFile::Folder folder = openFolder(*parts, parts->size() - 1, true);
    if (!folder)
        return ExtractionFile(failure(name));

    std::string& leaf = parts->back();
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // O_EXCL with O_NOFOLLOW fails with EEXIST on anything in the name, even a dangling link, so
    // nothing is ever written through a link.
    int fd = ::openat(folder->get(), leaf.c_str(), kFlags, 0666);
    // It is retried only after an item of this writer's own gave way; a folder or an item that was
    // there before still fails.
    if (fd < 0 && errno == EEXIST && removeReplaceable(folder->get(), leaf))
        fd = ::openat(folder->get(), leaf.c_str(), kFlags, 0666);
    // A single component means the file was refused in the destination folder itself.
    if (fd < 0)
        noteSystemError(parts->size() == 1);
    struct stat made {};
    // Without its identity the file could never be known as ours, so it is removed and closed.
    // errno is kept before unlinkat and close can change it.
    if (fd >= 0 && ::fstat(fd, &made) != 0) {
        noteSystemError(false);
        ::unlinkat(folder->get(), leaf.c_str(), 0);
        ::close(std::exchange(fd, -1));
    }
    if (fd < 0)
        return ExtractionFile(failure(name));
    // Remembered so a later entry of the same name may replace it and hard links and setAttributes
    // accept it.
    remember(made);
    // The leaf is moved out of parts, which is not used after this.
    return ExtractionFile(std::move(folder), fd, made, std::move(leaf), std::string(name));
}

std::optional<platform::Error> ExtractionWriter::makeSymbolicLink(std::string_view name, std::string_view target)
{
    const auto parts = confinedComponents(name);
    if (!parts)
        return refusedName(name);
    // The target is passed as a C string, where a NUL would silently cut it short.
    if (target.find('\0') != std::string_view::npos)
        return failedToCreateFile(name, "its link target holds a NUL");
    const ExtractionFile::Folder folder = openFolder(*parts, parts->size() - 1, true);
    if (!folder)
        return failure(name);
    // A string_view is not NUL-terminated, so the target is copied into a string first.
    const std::string targetText(target);
    return makeReplacing(name, folder->get(), *parts,
                         [&] { return ::symlinkat(targetText.c_str(), folder->get(), parts->back().c_str()) == 0; });
}

std::optional<platform::Error> ExtractionWriter::makeFifo(std::string_view name)
{
    const auto parts = confinedComponents(name);
    if (!parts)
        return refusedName(name);
    const ExtractionFile::Folder folder = openFolder(*parts, parts->size() - 1, true);
    if (!folder)
        return failure(name);
    return makeReplacing(name, folder->get(), *parts,
                         [&] { return ::mkfifoat(folder->get(), parts->back().c_str(), 0666) == 0; });
}

namespace {

constexpr const char* kNotEarlier = "its link target is not an earlier member of the archive";

} // namespace

std::optional<std::string> ExtractionWriter::hardLinkTargetRefusal(std::string_view target)
{
    if (target.empty())
        return std::string(kNotEarlier);
    // A leading "/" or "\" or a drive prefix makes the target absolute.
    if (target.front() == '/' || target.front() == '\\' ||
        (target.size() >= 2 && isDriveLetter(target[0]) && target[1] == ':'))
        return std::string("its link target is an absolute path");
    // Any ".." component is refused, even in "a/../b", which would stay inside; entry names
    // instead just drop such components.
    for (std::string_view rest = target; !rest.empty();) {
        const size_t separator = rest.find_first_of("/\\");
        if (rest.substr(0, separator) == "..")
            return std::string("its link target leads out of the destination");
        rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    }
    return std::nullopt;
}

std::optional<platform::Error> ExtractionWriter::makeHardLink(std::string_view name, std::string_view target)
{
    const auto parts = confinedComponents(name);
    if (!parts)
        return refusedName(name);
    if (const auto refusal = hardLinkTargetRefusal(target))
        return failedToCreateFile(name, *refusal);
    const auto targetParts = confinedComponents(target);
    // A target that confines to nothing, or to the link's own name, cannot be an earlier member.
    if (!targetParts || *targetParts == *parts)
        return failedToCreateFile(name, kNotEarlier);
    // The target's folder first, kept open while the link's is opened.
    const ExtractionFile::Folder targetFolder = openFolder(*targetParts, targetParts->size() - 1, false);
    // Looked at without following, so a symbolic link target is judged as the link itself.
    const auto existing = targetFolder ? statAt(targetFolder->get(), targetParts->back()) : std::nullopt;
    // A target that was there before the extraction is refused like a missing one.
    if (!existing || !isMade(*existing))
        return failedToCreateFile(name, kNotEarlier);
    if (!S_ISREG(existing->st_mode) && !S_ISLNK(existing->st_mode))
        return failedToCreateFile(name, "its link target is not a file");
    // targetFolder holds its own reference, so this walk replacing the cached folder leaves it
    // open.
    const ExtractionFile::Folder folder = openFolder(*parts, parts->size() - 1, true);
    if (!folder)
        return failure(name);
    // Without AT_SYMLINK_FOLLOW: a symbolic link target is linked itself.
    return makeReplacing(name, folder->get(), *parts, [&] {
        return ::linkat(targetFolder->get(), targetParts->back().c_str(), folder->get(), parts->back().c_str(), 0) == 0;
    });
}

std::optional<platform::Error> ExtractionWriter::setAttributes(std::string_view name, std::optional<Date> date,
                                                               std::optional<uint32_t> mode)
{
    const auto parts = confinedComponents(name);
    if (!parts)
        return refusedName(name);
    // The item must exist already, so no folders are made on the way.
    const ExtractionFile::Folder folder = openFolder(*parts, parts->size() - 1, false);
    const auto item = folder ? statAt(folder->get(), parts->back()) : std::nullopt;
    // Items this writer did not make get the bare message, with no cause.
    if (!item || !isMade(*item))
        return failedToCreateFile(name);
    const struct stat& st = *item;

    if (S_ISDIR(st.st_mode)) {
        // Writing the contents would move the folder's date again.
        FolderAttributes& pending = pendingFolders_[joined(*parts, parts->size())];
        // Merged into what is pending: a later call without a date keeps an earlier one.
        if (date)
            pending.date = date;
        if (mode)
            pending.mode = mode;
        return std::nullopt;
    }
    // Both steps are tried, so a failed mode still lets the date be set.
    const bool modeApplied = !mode || S_ISLNK(st.st_mode) || applyFileMode(folder->get(), parts->back(), *mode);
    const bool dateApplied = !date || applyDate(folder->get(), parts->back(), *date);
    if (!modeApplied || !dateApplied)
        return failedToCreateFile(name, ExtractionSafety::causeOfSystemError(errno));
    return std::nullopt;
}

std::optional<platform::Error> ExtractionWriter::makeReplacing(std::string_view name, int folderFd,
                                                               const std::vector<std::string>& parts,
                                                               const std::function<bool()>& make)
{
    // On EEXIST an earlier item of ours is removed and make is tried a second time.
    bool made = make();
    if (!made && errno == EEXIST && removeReplaceable(folderFd, parts.back()))
        made = make();
    if (!made) {
        noteSystemError(parts.size() == 1);
        return failure(name);
    }
    // A hard link's file is ours already.
    if (const auto item = statAt(folderFd, parts.back()))
        remember(*item);
    return std::nullopt;
}

bool ExtractionWriter::removeReplaceable(int folderFd, const std::string& leaf)
{
    const auto existing = statAt(folderFd, leaf);
    // A folder is never removed; a file, link or FIFO only when this writer made it.
    return existing && (S_ISREG(existing->st_mode) || S_ISLNK(existing->st_mode) || S_ISFIFO(existing->st_mode)) &&
           isMade(*existing) &&
           ::unlinkat(folderFd, leaf.c_str(), 0) == 0;
}

std::optional<struct stat> ExtractionWriter::statAt(int folderFd, const std::string& leaf)
{
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW describes a link itself, never what it points to.
    if (::fstatat(folderFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

std::optional<platform::Error> ExtractionWriter::finishFolders()
{
    // The pending map is emptied before anything is applied, so it is empty afterwards whatever
    // fails.
    std::vector<std::pair<std::vector<std::string>, FolderAttributes>> folders;
    for (const auto& [path, attributes] : pendingFolders_)
        folders.emplace_back(*confinedComponents(path), attributes);
    pendingFolders_.clear();
    // Deepest first by component count: a mode without search permission on "a" would otherwise
    // stop the walk to "a/b". stable_sort keeps the map's path order among folders of equal depth.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });

    std::optional<platform::Error> firstError;
    for (const auto& [parts, attributes] : folders) {
        // No folder is made here; a parent that is gone fails this folder.
        const ExtractionFile::Folder parent = openFolder(parts, parts.size() - 1, false);
        struct stat st {};
        // The item must still be a folder, checked without following a link.
        bool applied = parent &&
                       ::fstatat(parent->get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(st.st_mode);
        if (applied && attributes.mode)
            applied = platform::changeFolderMode(parent->get(), parts.back(), safeMode(*attributes.mode, true));
        if (applied && attributes.date)
            applied = applyDate(parent->get(), parts.back(), *attributes.date);
        // A failure does not stop the loop; only the first is answered, with the errno the failing
        // step left.
        if (!applied && !firstError)
            firstError = failedToCreateFile(joined(parts, parts.size()), ExtractionSafety::causeOfSystemError(errno));
    }
    return firstError;
}
