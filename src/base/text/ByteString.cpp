/*
 * Wraps POSIX calls and std::string_view operations for byte-string paths and texts. The text and
 * path helpers work on views and return copies, except the *InPlace functions, which edit the
 * caller's string. The file helpers copy the path into a NUL-terminated string before each system
 * call, then return that call's result (0 or -1) or a default value when stat fails. Helpers built
 * on lstatOf see a link itself; statOf, pathExists and the time setters follow links.
 */
#include "base/text/ByteString.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ByteString {

namespace {

// New folders ask for 0775, which the process umask then narrows.
constexpr mode_t kFolderMode = 0775;

std::string cString(std::string_view text)
{
    // A string_view need not end in NUL, so system calls get a copy.
    return std::string(text);
}

std::optional<struct stat> lstatOf(std::string_view path)
{
    struct stat st {};
    // lstat does not follow a final symbolic link.
    if (::lstat(cString(path).c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

std::optional<struct stat> statOf(std::string_view path)
{
    struct stat st {};
    if (::stat(cString(path).c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

bool hasType(std::string_view path, mode_t type)
{
    auto st = lstatOf(path);
    // Compares the whole type field; a missing path gives false.
    return st && (st->st_mode & S_IFMT) == type;
}

// A folder exists at path afterwards: it was there, or it was made (by us
// or by someone racing us).
bool ensureFolder(const std::string& path)
{
    // stat follows links, so a link to a folder counts as a folder, and an existing non-folder
    // gives false without trying mkdir.
    if (auto st = statOf(path))
        return S_ISDIR(st->st_mode);
    if (::mkdir(path.c_str(), kFolderMode) == 0)
        return true;
    // EEXIST means something appeared between the stat and the mkdir; it counts only if it is a
    // folder.
    if (errno != EEXIST)
        return false;
    auto st = statOf(path);
    return st && S_ISDIR(st->st_mode);
}

int setTimes(std::string_view path, std::optional<std::time_t> access, std::time_t modification)
{
    struct timespec times[2] {};
    // Without an access time, UTIME_OMIT leaves it unchanged and tv_sec is ignored.
    times[0].tv_sec = access.value_or(0);
    times[0].tv_nsec = access ? 0 : UTIME_OMIT;
    times[1].tv_sec = modification;
    times[1].tv_nsec = 0;
    // Flags 0 follow links, so a link's target gets the times.
    return ::utimensat(AT_FDCWD, cString(path).c_str(), times, 0);
}

std::time_t fromLocal(std::tm localTime)
{
    // Takes the tm by value, so the caller's copy is not normalised; mktime reads tm_isdst and
    // returns -1 when it cannot convert.
    return std::mktime(&localTime);
}

// The last component as lastPathComponentCopy answers it, or the whole
// path when it has no "/".
std::string_view lastComponentView(std::string_view path)
{
    // Paths of 0 or 1 characters come back whole.
    if (path.size() < 2)
        return path;
    // The search starts before the last character, so a trailing slash is not taken as the
    // separator: "a/b/" gives "b", "/usr/lib" gives "lib".
    size_t slash = path.find_last_of('/', path.size() - 2);
    if (slash == std::string_view::npos)
        return path;
    std::string_view last = path.substr(slash + 1);
    if (!last.empty() && last.back() == '/')
        last.remove_suffix(1);
    return last;
}

} // namespace

// Joining.

std::string joinWithSeparator(std::string_view first, std::string_view second, char separator)
{
    // An empty second part returns the first unchanged, even when it ends in the separator.
    if (second.empty())
        return std::string(first);
    if (first.empty())
        return std::string(second);
    bool firstEnds = first.back() == separator;
    bool secondBegins = second.front() == separator;
    std::string joined(first);
    // Keeps exactly one separator at the seam: "a/" + "/b" and "a" + "b" both give "a/b"; only one
    // unit is dropped, so "a/" + "//b" gives "a//b".
    if (firstEnds && secondBegins)
        second.remove_prefix(1);
    else if (!firstEnds && !secondBegins)
        joined += separator;
    joined += second;
    return joined;
}

std::string joinPathComponent(std::string_view folder, std::string_view name)
{
    return joinWithSeparator(folder, name, '/');
}

std::string joinFileExtension(std::string_view name, std::string_view extension)
{
    return joinWithSeparator(name, extension, '.');
}

std::string concatStrings(std::string_view first, std::string_view second)
{
    // An empty first part gives "" whatever the second is.
    if (first.empty())
        return {};
    std::string joined(first);
    joined += second;
    return joined;
}

std::string newEmptyString()
{
    return {};
}

// Searching.

std::ptrdiff_t indexOfFirst(std::string_view text, std::string_view pattern)
{
    // Unlike find, which matches "" at 0, an empty pattern counts as absent.
    if (pattern.empty())
        return -1;
    size_t at = text.find(pattern);
    return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at);
}

std::ptrdiff_t indexOfLast(std::string_view text, std::string_view pattern)
{
    if (pattern.empty())
        return -1;
    std::ptrdiff_t last = -1;
    // Each search resumes past the whole hit, so overlapping hits are missed: "aaa" with "aa"
    // gives 0, not 1.
    for (size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + pattern.size()))
        last = static_cast<std::ptrdiff_t>(at);
    return last;
}

bool startsWith(std::string_view text, std::string_view pattern)
{
    // An empty pattern gives false, although every text starts with "".
    return !pattern.empty() && text.starts_with(pattern);
}

bool endsWith(std::string_view text, std::string_view pattern)
{
    return !pattern.empty() && text.ends_with(pattern);
}

bool endsWithSlash(std::string_view text)
{
    return !text.empty() && text.back() == '/';
}

std::string substringAfter(std::string_view text, std::string_view pattern)
{
    std::ptrdiff_t at = indexOfFirst(text, pattern);
    if (at < 0)
        return {};
    // No hit and a hit at the very end both give "".
    return std::string(text.substr(static_cast<size_t>(at) + pattern.size()));
}

std::string relativePathAfter(std::string_view text, std::string_view pattern)
{
    std::string after = substringAfter(text, pattern);
    // Only one trailing slash is removed.
    if (endsWithSlash(after))
        after.pop_back();
    return after;
}

// Replacing and trimming.

std::optional<std::string> replaceAllOccurrences(std::optional<std::string_view> text,
                                                 std::string_view pattern, std::string_view replacement)
{
    if (!text)
        return std::nullopt;
    std::string out(*text);
    replaceAllInPlace(out, pattern, replacement);
    return out;
}

void replaceFirstInPlace(std::string& text, std::string_view pattern, std::string_view replacement)
{
    std::ptrdiff_t at = indexOfFirst(text, pattern);
    if (at >= 0)
        text.replace(static_cast<size_t>(at), pattern.size(), replacement);
}

void replaceAllInPlace(std::string& text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty())
        return;
    std::string out;
    size_t from = 0;
    // Hits do not overlap and the replacement is never rescanned: replacing "a" with "aa" in "aa"
    // gives "aaaa".
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
        out.append(text, from, at - from);
        out += replacement;
        from = at + pattern.size();
    }
    // The pattern is not empty, so any hit moves `from` past 0; 0 means no hit and the text is
    // left as it was.
    if (from == 0)
        return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

void trimPrefixInPlace(std::string& text, std::string_view pattern)
{
    if (pattern.empty())
        return;
    size_t cut = 0;
    // Removes repeats too: trimming "/" from "//a" gives "a".
    while (std::string_view(text).substr(cut).starts_with(pattern))
        cut += pattern.size();
    text.erase(0, cut);
}

void trimSuffixInPlace(std::string& text, std::string_view pattern)
{
    // endsWith is false for an empty pattern, which ends the loop at once.
    while (endsWith(text, pattern))
        text.resize(text.size() - pattern.size());
}

void trimBothInPlace(std::string& text, std::string_view pattern)
{
    trimPrefixInPlace(text, pattern);
    trimSuffixInPlace(text, pattern);
}

void removeLeadingChars(std::string& text, std::size_t count)
{
    // A count past the end clears the text.
    text.erase(0, std::min(count, text.size()));
}

// Path parts.

std::string lastPathComponentCopy(std::string_view path)
{
    return std::string(lastComponentView(path));
}

std::string pathExtensionCopy(std::string_view path)
{
    std::string_view last = lastComponentView(path);
    // Only a dot in the last component counts: "x.tar.gz" gives "gz", and "a.b/c" gives "".
    size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(last.substr(dot + 1));
}

std::string fileNameWithoutExtension(std::string_view path)
{
    std::string_view last = lastComponentView(path);
    // With no dot, substr(0, npos) keeps the whole name, while ".bashrc" gives "".
    return std::string(last.substr(0, last.rfind('.')));
}

std::string parentFolderWithSlash(std::string_view path)
{
    // "a/b/" gives "a/", and a path with no slash gives "".
    if (endsWithSlash(path))
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(path.substr(0, slash + 1));
}

// Files.

bool pathExists(std::string_view path)
{
    // F_OK follows links, so a dangling link counts as missing.
    return ::access(cString(path).c_str(), F_OK) == 0;
}

int makeFolder(std::string_view path)
{
    return ::mkdir(cString(path).c_str(), kFolderMode);
}

int makeFolderTree(std::string_view path)
{
    if (path.empty())
        return -1;
    // Ensures each prefix that ends before a slash, then the whole path: "/a/b" makes "/a" and
    // then "/a/b"; starting at 1 skips the lone "/" of an absolute path.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        if (!ensureFolder(std::string(path.substr(0, i))))
            return -1;
    }
    // Success is 1 here, unlike the 0 that makeFolder passes on from mkdir.
    return 1;
}

int makeSymbolicLink(std::string_view target, std::string_view linkPath)
{
    return ::symlink(cString(target).c_str(), cString(linkPath).c_str());
}

std::optional<std::string> readSymbolicLink(std::string_view path)
{
    std::error_code error;
    // The error_code overload reports failure instead of throwing.
    std::filesystem::path target = std::filesystem::read_symlink(std::filesystem::path(path), error);
    if (error)
        return std::nullopt;
    return target.string();
}

bool isSymbolicLink(std::string_view path)
{
    return hasType(path, S_IFLNK);
}

bool isFolder(std::string_view path)
{
    return hasType(path, S_IFDIR);
}

bool isRegularFile(std::string_view path)
{
    return hasType(path, S_IFREG);
}

mode_t fileTypeBits(std::string_view path)
{
    auto st = lstatOf(path);
    // 0 for a missing path; no file type has that value.
    return st ? (st->st_mode & S_IFMT) : 0;
}

int64_t fileSizeNoFollow(std::string_view path)
{
    auto st = lstatOf(path);
    // For a link this is the link's own size; a missing path gives 0.
    return st ? static_cast<int64_t>(st->st_size) : 0;
}

std::time_t fileModificationTime(std::string_view path)
{
    auto st = statOf(path);
    // Follows links; a missing path gives 0.
    return st ? st->st_mtime : 0;
}

std::optional<std::tm> fileModificationLocalTime(std::string_view path)
{
    std::time_t seconds = fileModificationTime(path);
    // A missing file and a time at or before the epoch both give nullopt.
    if (seconds <= 0)
        return std::nullopt;
    ::tzset();
    std::tm local {};
    // tzset ran first because POSIX does not require localtime_r to read TZ itself.
    if (!::localtime_r(&seconds, &local))
        return std::nullopt;
    return local;
}

bool setFileTimes(std::string_view path, std::time_t seconds)
{
    // The same call as touchFileSeconds, but reported as a bool instead of the raw result.
    return setTimes(path, seconds, seconds) == 0;
}

int setFileModificationTime(std::string_view path, std::time_t seconds)
{
    return setTimes(path, std::nullopt, seconds);
}

int setFileModificationTm(std::string_view path, std::tm localTime)
{
    // The local time is converted with mktime, and its -1 on failure goes on as the time to set.
    return setFileModificationTime(path, fromLocal(localTime));
}

int touchFileSeconds(std::string_view path, std::time_t seconds)
{
    return setTimes(path, seconds, seconds);
}

int stampFileSeconds(std::string_view path, std::time_t seconds)
{
    // Identical to touchFileSeconds: access and modification times both set.
    return touchFileSeconds(path, seconds);
}

int touchFileTm(std::string_view path, std::tm localTime)
{
    return touchFileSeconds(path, fromLocal(localTime));
}

int stampFileTm(std::string_view path, std::tm localTime)
{
    return touchFileTm(path, localTime);
}

int chmodReadWriteAll(std::string_view path, mode_t mode)
{
    // Adds read and write for owner, group and others to the given mode, without reading the
    // file's current mode.
    return ::chmod(cString(path).c_str(), mode | 0666);
}

long localUtcOffsetSeconds()
{
    ::tzset();
    std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!::localtime_r(&now, &local))
        return 0;
    // Seconds east of UTC for the current moment, daylight saving included: 3600 at UTC+1.
    return local.tm_gmtoff;
}

} // namespace ByteString
