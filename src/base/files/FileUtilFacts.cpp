/*
 * Answers questions about single paths through POSIX calls (size, kind, link target, dates, MIME
 * type by extension), sums folder trees, formats byte counts, and does small creates, writes and
 * reads. Checks that use lstat judge a link as itself, while those using stat judge it by what it
 * leads to. Calls that must not follow a link at the last step either open the parent with
 * platform::HeldFolder::parentOf and act on the final name beneath it, or open with O_NOFOLLOW.
 * Folder totals come from platform::FolderWalk over one held descriptor. The only shared state is
 * the static MIME table.
 */
#include "base/files/FileUtil.h"

#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"
#include "platform/HeldFolder.h"
#include "platform/Thread.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <map>

namespace FileUtil {

namespace {

bool linkStatus(const std::string& path, struct stat& st)
{
    // An empty path is refused before lstat is called, so it fails the same way as a missing path.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool targetStatus(const std::string& path, struct stat& st)
{
    // Like linkStatus but follows a link, so a dangling link fails here.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The size of everything beneath the folder open as `folderFd`, each item
// sized as itself (a link as a link), counted in `items`.
uint64_t sizeBeneath(int folderFd, uint64_t& items)
{
    uint64_t sum = 0;
    platform::FolderWalk().walk(folderFd, [&](const platform::FolderWalk::Item& item) {
        // An item the walk has no status for still counts in `items` but adds no bytes.
        if (const struct stat* st = item.status())
            sum += static_cast<uint64_t>(st->st_size);
        ++items;
        // Entering every folder makes the sum cover the whole tree, not just direct entries.
        return platform::FolderWalk::Step::Enter;
    });
    return sum;
}

// Nothing for a time past the years dates hold.
std::optional<Date> toDate(const struct timespec& ts)
{
    // tv_nsec stays below one billion, so the narrowing to uint32_t loses nothing.
    return DateTime::fromUnix(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
}

// Extensions whose files a plain-text view can show, and a few others that
// callers ask about. Lower-case keys.
const std::map<std::string, std::string>& mimeTypes()
{
    // Built once, on the first call, and shared by every later lookup.
    static const std::map<std::string, std::string> table = {
        {"txt", "text/plain"},  {"text", "text/plain"},  {"log", "text/plain"},   {"md", "text/plain"},
        {"c", "text/plain"},    {"h", "text/plain"},     {"cpp", "text/plain"},   {"hpp", "text/plain"},
        {"m", "text/plain"},    {"mm", "text/plain"},    {"py", "text/plain"},    {"sh", "text/plain"},
        {"ini", "text/plain"},  {"cfg", "text/plain"},   {"conf", "text/plain"},  {"csv", "text/csv"},
        {"html", "text/html"},  {"htm", "text/html"},    {"css", "text/css"},     {"js", "text/javascript"},
        {"xml", "text/xml"},    {"json", "application/json"}, {"pdf", "application/pdf"},
        {"zip", "application/zip"}, {"gz", "application/gzip"}, {"png", "image/png"},
        {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},  {"gif", "image/gif"},    {"bmp", "image/bmp"},
        {"tif", "image/tiff"},  {"tiff", "image/tiff"},  {"webp", "image/webp"},  {"svg", "image/svg+xml"},
    };
    return table;
}

} // namespace

uint64_t getFileSize(const std::string& path)
{
    struct stat st {};
    // Because lstat is used, a link reports its own size; a missing path and an empty file both
    // give 0.
    return linkStatus(path, st) ? static_cast<uint64_t>(st.st_size) : 0;
}

uint64_t fileSizeAtPath(const std::string& path)
{
    return getFileSize(path);
}

uint64_t getHandleFileSize(const std::string& path)
{
    // Unlike getFileSize, open follows a link, so the target is measured; the descriptor closes
    // when `fd` leaves scope.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return 0;
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool isWriteAble(const std::string& path)
{
    // An empty path gives false without calling access.
    return !path.empty() && ::access(path.c_str(), W_OK) == 0;
}

bool isDirectoryFilePath(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder here but not in
    // isDirectoryFileType.
    return targetStatus(path, st) && S_ISDIR(st.st_mode);
}

bool isDirectoryFileType(const std::string& path)
{
    struct stat st {};
    return linkStatus(path, st) && S_ISDIR(st.st_mode);
}

bool isDirectoryFileURL(const std::string& path)
{
    return isDirectoryFilePath(path);
}

bool isReguralFileURL(const std::string& path)
{
    struct stat st {};
    // Follows links: a link to a regular file is true here and false in isReguralFilePath.
    return targetStatus(path, st) && S_ISREG(st.st_mode);
}

bool isReguralFilePath(const std::string& path)
{
    struct stat st {};
    return linkStatus(path, st) && S_ISREG(st.st_mode);
}

bool isSybolicLinkPath(const std::string& path, std::string* destination)
{
    // Read where it is, once: what is no link has no text to read. A path
    // that ends in "/" names what a link there leads to.
    if (path.empty() || path.back() == '/')
        return false;
    // Only the final name is read as a link, relative to its held parent; a parent that cannot be
    // opened gives false.
    const auto parent = platform::HeldFolder::parentOf(path);
    auto target = parent ? platform::readLinkBeneath(parent->first.fd(), parent->second) : std::nullopt;
    if (!target)
        return false;
    // `destination` may be null, in which case only the yes or no answer is given.
    if (destination)
        *destination = std::move(*target);
    return true;
}

std::optional<Date> getFileMidified(const std::string& path)
{
    struct stat st {};
    if (!linkStatus(path, st))
        return std::nullopt;
    // The modification time is that of a link itself, since lstat is used.
    return toDate(st.st_mtim);
}

std::optional<Date> getFileCreated(const std::string& path)
{
    struct statx sx {};
    // Birth time is requested, but a file system may not report it, which stx_mask shows.
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return std::nullopt;
    // When no birth time is reported, the modification time stands in, so the result is never left
    // empty for that reason alone.
    const struct statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    return toDate(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
}

std::string getMimeType(const std::string& path)
{
    // Lower-cased so that "PHOTO.JPG" finds "jpg" and gives "image/jpeg"; an unknown or missing
    // extension gives an empty string.
    std::string ext = getFileExtension(path);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = mimeTypes().find(ext);
    return it == mimeTypes().end() ? std::string() : it->second;
}

uint64_t getFileCountInDirectory(const std::string& path)
{
    const auto folder = platform::HeldFolder::open(path);
    // Counts only the names directly in the folder; a path that does not open as a folder gives 0.
    const auto names = folder ? platform::folderEntryNames(folder->fd()) : std::nullopt;
    return names ? names->size() : 0;
}

uint64_t folderSize(const std::string& path)
{
    uint64_t items = 0;
    // The item count is thrown away.
    return folderSize(path, items);
}

uint64_t folderSize(const std::string& path, uint64_t& itemNumber)
{
    const auto folder = platform::HeldFolder::open(path);
    // `itemNumber` is added to, not reset, so a caller summing several folders can pass the same
    // counter.
    return folder ? sizeBeneath(folder->fd(), itemNumber) : 0;
}

uint64_t getFileSizeFiles(const std::vector<std::string>& paths)
{
    uint64_t sum = 0;
    for (const std::string& path : paths) {
        // Cancellation is checked before each path; the sum of the paths done so far is returned.
        if (platform::Thread::current().isCancelled())
            break;
        // A folder is sized from the descriptor it opens as; what does not
        // open as one is sized as itself, but a folder that refuses to be
        // read (or reached), which adds nothing.
        uint64_t items = 0;
        if (const auto folder = platform::HeldFolder::open(path))
            sum += sizeBeneath(folder->fd(), items);
        else if (errno != EACCES)
            sum += getFileSize(path);
    }
    return sum;
}

std::string formatSize(uint64_t bytes)
{
    // Binary steps: 512 gives "512B", 1536 gives "1.5K", 3145728 gives "3.00M"; zero is written
    // with no unit.
    constexpr uint64_t K = 1024, M = K * 1024, G = M * 1024;
    char text[64];
    if (bytes == 0)
        return "0";
    if (bytes < K)
        std::snprintf(text, sizeof text, "%" PRIu64 "B", bytes);
    else if (bytes < M)
        std::snprintf(text, sizeof text, "%.1fK", static_cast<double>(bytes) / K);
    else if (bytes < G)
        std::snprintf(text, sizeof text, "%.2fM", static_cast<double>(bytes) / M);
    else
        std::snprintf(text, sizeof text, "%.3fG", static_cast<double>(bytes) / G);
    return text;
}

std::optional<platform::Error> setFileModifiedDate(const std::optional<Date>& date, const std::string& path)
{
    // The creation date is ignored by the three-argument form.
    return setFileModifiedDate(date, std::nullopt, path);
}

std::optional<platform::Error> setFileModifiedDate(const std::optional<Date>& date,
                                                   const std::optional<Date>& /*created*/, const std::string& path)
{
    // No date means nothing to change, which counts as success.
    if (!date)
        return std::nullopt;
    // The access time is marked UTIME_OMIT so only the modification time changes.
    const struct timespec times[2] = {{0, UTIME_OMIT}, date->toTimespec()};
    // Set beneath the item's folder, opened once; a link is dated itself.
    const auto parent = platform::HeldFolder::parentOf(path);
    // If the parent cannot be held, the errno left by that attempt is reported.
    if (!parent || ::utimensat(parent->first.fd(), parent->second.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return platform::posixError(errno, path);
    return std::nullopt;
}

std::optional<platform::Error> setfullPermission(const std::string& path)
{
    // 0777 is asked for, but setFilePermission forces owner read and write and removes the
    // creation-mask bits.
    return setFilePermission(path, 0777);
}

std::optional<platform::Error> setFilePermission(const std::string& path, uint32_t mode)
{
    // Looked at and changed as one item, held beneath its folder: a link
    // there, now or put there meanwhile, is left as it is.
    const mode_t safe = static_cast<mode_t>(((mode & 0777) | 0600) & ~platform::fileCreationMask());
    const auto parent = platform::HeldFolder::parentOf(path);
    if (parent && platform::changeModeAt(parent->first.fd(), parent->second, safe))
        return std::nullopt;
    // ELOOP from changeModeAt is taken to mean the item is a link, which is left unchanged and
    // counted as success.
    if (parent && errno == ELOOP)
        return std::nullopt;
    return platform::posixError(errno, path);
}

bool createFile(const std::string& path, uint32_t mode)
{
    // O_NOFOLLOW makes the open fail if the final name is a link; O_TRUNC empties an existing
    // file; `mode` applies only when the file is created, and the creation mask still applies.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    return fd >= 0 && ::close(fd) == 0;
}

bool createFile(const std::string& path)
{
    return createFile(path, 0777);
}

std::optional<std::string> resolvingAliasURL(const std::string&)
{
    return std::nullopt;
}

std::optional<std::string> resolvingAlias(const std::string& path)
{
    return resolvingAliasURL(path);
}

bool fileIsAlias(const std::string&, std::string*)
{
    return false;
}

bool createAlias(const std::string&, const std::string&)
{
    return false;
}

bool createAliasPath(const std::string& linkPath, const std::string& destination, platform::Error* error)
{
    // The link text is stored as given; whether `destination` exists is not checked.
    const auto parent = platform::HeldFolder::parentOf(linkPath);
    if (parent && ::symlinkat(destination.c_str(), parent->first.fd(), parent->second.c_str()) == 0)
        return true;
    // `error` is optional; when null, the failure is reported only by the false result.
    if (error)
        *error = platform::posixError(errno, linkPath);
    return false;
}

uint64_t appendDataToFile(const std::string& path, const std::vector<uint8_t>& data)
{
    // With O_APPEND each write goes to the end; a new file gets 0666 less the creation mask.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return 0;
    const bool ok = platform::writeAll(fd, data.data(), data.size());
    // The result is the file's length after the append, not the bytes written: 10 existing bytes
    // plus 5 give 15. A failure gives 0, like an empty file.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (::close(fd) != 0 || !ok || end < 0)
        return 0;
    return static_cast<uint64_t>(end);
}

void emptyFile(const std::string& path)
{
    // Opening with O_TRUNC does the emptying; the descriptor closes at once, and a failed open is
    // silent.
    const platform::UniqueFd truncated(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::vector<uint8_t>> readFileData(const std::string& path, uint64_t length)
{
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    // Reads at most `length` bytes in 64 KiB pieces: a length of 100000 reads 65536 and then
    // 34464. End of file or a read error stops early and keeps what was read.
    while (data.size() < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, length - data.size()));
        const auto got = platform::readSome(fd.get(), buffer, want);
        if (!got || *got == 0)
            break;
        data.insert(data.end(), buffer, buffer + *got);
    }
    // Only a failed open gives nothing; a short or empty read still returns the bytes that were
    // read.
    return data;
}

std::optional<std::string> readFileToChar(const std::string& path)
{
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        // Reads to end of file with no limit on size.
        const auto got = platform::readSome(fd.get(), buffer, sizeof buffer);
        if (!got || *got == 0)
            break;
        text.append(buffer, *got);
    }
    // An empty file gives nothing, the same as a file that cannot be opened.
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace FileUtil
