#include "base/files/FileUtil.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unordered_set>

#include "base/core/SoftUtil.h"
#include "base/text/StringExtension.h"
#include "base/text/StringUtil.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/PathString.h"
#include "platform/StandardPaths.h"

namespace fs = std::filesystem;
using platform::appendingPathComponent;
using platform::deletingLastPathComponent;
using platform::deletingPathExtension;
using platform::lastPathComponent;
using platform::pathExtension;
using platform::withoutTrailingSlashes;

namespace FileUtil {

namespace {

std::string forwardSlashes(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// --- the file system ------------------------------------------------------

// The names in one folder, each looked at beneath the folder opened once
// (never by a walk from the root again, as each candidate of a free name
// would be): a name is taken by anything there, a dangling symbolic link
// included. A folder that cannot be held has every name free, as a look
// that fails finds nothing.
class FolderNames {
public:
    explicit FolderNames(std::string_view folder)
        : folder_(folder), held_(platform::HeldFolder::look(folder.empty() ? "." : folder_))
    {
    }

    // What is at the name now, a link as a link; nothing when nothing is.
    std::optional<struct stat> status(std::string_view name) const
    {
        struct stat st {};
        if (!held_ || !platform::listedStatus(held_->fd(), relative(name), st))
            return std::nullopt;
        return st;
    }
    bool taken(std::string_view name) const { return status(name).has_value(); }
    std::string path(std::string_view name) const { return appendingPathComponent(folder_, name); }

private:
    // The name as path() joins it.
    static std::string relative(std::string_view name)
    {
        while (!name.empty() && name.front() == '/')
            name.remove_prefix(1);
        return std::string(name);
    }

    std::string folder_;
    std::optional<platform::HeldFolder> held_;
};

void removeQuietly(const std::string& path)
{
    (void)deleteFile(path);
}

void removeEntriesInside(const std::optional<std::string>& folder)
{
    if (!folder || folder->empty())
        return;
    // Its folder is opened once and it beneath that, never through a link:
    // a folder that was swapped for a link is not ours to empty.
    const auto parent = platform::HeldFolder::parentOf(*folder);
    if (!parent)
        return;
    const platform::UniqueFd held = platform::openBeneath(parent->first.fd(), parent->second, O_RDONLY | O_DIRECTORY);
    if (held)
        (void)platform::removeContents(held.get());
}

std::optional<std::string> joined(const std::optional<std::string>& folder, std::string_view name)
{
    if (!folder || folder->empty())
        return std::nullopt;
    return appendingPathComponent(*folder, name);
}

std::optional<std::string> uiTempPath() { return joined(systemPath(), "Tmp"); }

// The longest name a Linux file system takes, in bytes.
constexpr size_t NameMax = 255;

// The base cut to at most `length` bytes, never inside a UTF-8 sequence.
std::string cutName(const std::string& base, size_t length)
{
    if (base.size() <= length)
        return base;
    while (length > 0 && (static_cast<unsigned char>(base[length]) & 0xC0) == 0x80)
        --length;
    return base.substr(0, length);
}

// "base counter inner suffix" with the counter from 2 until nothing is there;
// the base is cut where the whole would be longer than a name can be.
std::string firstFreeNumbered(const FolderNames& names, const std::string& base, const std::string& inner,
                              const std::string& suffix)
{
    for (unsigned long counter = 2;; ++counter) {
        const std::string tail = " " + std::to_string(counter) + inner + suffix;
        const std::string candidate = cutName(base, NameMax - std::min(NameMax - 1, tail.size())) + tail;
        if (!names.taken(candidate))
            return names.path(candidate);
    }
}

std::string freeFileName(const FolderNames& names, std::string_view name, std::string_view extension)
{
    const std::string suffix = extension.empty() ? std::string() : "." + std::string(extension);
    const std::string first = std::string(name) + suffix;
    if (!names.taken(first))
        return names.path(first);

    std::string base(name);
    std::string inner;
    if (!suffix.empty()) {
        const std::string ownExtension = pathExtension(name);
        const std::string stem = deletingPathExtension(name);
        if (!stem.empty() && !ownExtension.empty()) {
            base = stem;
            inner = "." + ownExtension;
        }
    }
    return firstFreeNumbered(names, base, inner, suffix);
}

std::string freeFolderName(const FolderNames& names, std::string_view name)
{
    if (!names.taken(name))
        return names.path(name);
    const std::string extension = pathExtension(name);
    if (extension.empty())
        return firstFreeNumbered(names, std::string(name), "", "");
    return firstFreeNumbered(names, deletingPathExtension(name), "." + extension, "");
}

} // namespace

std::string getFileExtension(std::string_view path) { return pathExtension(path); }

std::string getFileName(std::string_view path) { return std::string(lastPathComponent(forwardSlashes(path))); }

std::string getFileNameNoExtension(std::string_view path) { return deletingPathExtension(getFileName(path)); }

std::string getFileDirectory(std::string_view path)
{
    if (path.empty())
        return {};
    return deletingLastPathComponent(forwardSlashes(path));
}

std::string getUrlExtension(std::string_view url)
{
    url = url.substr(0, url.find('?'));
    std::string segment = StringUtil::subString(url, "/", StringCompareOptions::Backwards);
    if (segment.empty()) {
        // A URL ending in "/" names a folder, which has no extension.
        if (url.find('/') != std::string_view::npos)
            return {};
        segment = std::string(url);
    }
    if (segment.find('.') == std::string::npos)
        return {};
    return getFileExtension(segment);
}

std::string getRelativePath(std::string_view path, std::string_view base)
{
    if (path.empty())
        return {};
    auto components = [](std::string_view p) {
        std::vector<std::string> parts;
        const std::string rooted = "/" + StringExtension::trim(p, "/");
        if (rooted == "/")
            return std::vector<std::string>{""};
        for (size_t pos = 0;;) {
            const size_t slash = rooted.find('/', pos);
            parts.push_back(rooted.substr(pos, slash - pos));
            if (slash == std::string::npos)
                return parts;
            pos = slash + 1;
        }
    };
    const auto pathParts = components(path);
    const auto baseParts = components(base);
    if (pathParts.size() <= baseParts.size() || !std::equal(baseParts.begin(), baseParts.end(), pathParts.begin()))
        return {};
    std::string out;
    for (size_t i = baseParts.size(); i < pathParts.size(); ++i)
        out += "/" + pathParts[i];
    return out;
}

std::string getDocumentRelativePath(std::string_view path)
{
    const auto base = documentDirectory();
    return base ? getRelativePath(path, *base) : std::string();
}

std::string getApplicationSupportRelativePath(std::string_view path)
{
    const auto base = appliationSupportDirectory();
    return base ? getRelativePath(path, *base) : std::string();
}

bool hasPrefix(std::string_view path, std::string_view folder)
{
    const std::string p = StringExtension::trimRight(path, "/") + "/";
    const std::string f = StringExtension::trimRight(folder, "/") + "/";
    return p.starts_with(f);
}

std::string tempDirectory() { return platform::temporaryDirectory(); }

std::string tempBundleIdDirectory()
{
    const std::string temp = tempDirectory();
    return temp.empty() ? std::string() : appendingPathComponent(temp, SoftUtil::bundleId());
}

std::optional<std::string> documentDirectory() { return platform::documentsDirectory(); }

std::optional<std::string> appliationSupportDirectory()
{
    auto path = platform::applicationSupportDirectory();
    if (!path || path->empty())
        return std::nullopt;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(*path, ec);
    return ec ? *path : resolved.string();
}

std::optional<std::string> systemPath() { return joined(appliationSupportDirectory(), "System"); }

std::optional<std::string> getUITempDirectory()
{
    auto path = uiTempPath();
    if (path)
        createFolder(*path);
    return path;
}

std::optional<std::string> cachePath() { return platform::cachesDirectory(); }

std::optional<std::string> trashDirectory() { return platform::trashDirectory(); }

void removeUITempDirectory() { removeQuietly(uiTempPath().value_or(std::string())); }

void removeSystemThumbnailDirectory() { removeQuietly(systemPath().value_or(std::string())); }

void removeSystemTempDirectory() { removeEntriesInside(tempDirectory()); }

void removeCacheFiles() { removeEntriesInside(cachePath()); }

bool createFolder(const std::string& path)
{
    return createFolder(path, std::nullopt, std::nullopt);
}

bool createFolder(const std::string& path, std::optional<Date> date)
{
    return createFolder(path, date, std::nullopt);
}

bool createFolder(const std::string& path, std::optional<Date> date, std::optional<Date> /*created*/)
{
    if (path.empty())
        return false;
    // Made and held in one walk: the date goes to the folder that walk
    // reached, not to whatever holds its name a moment later.
    const auto folder = platform::HeldFolder::make(path);
    if (!folder)
        return false;
    if (date) {
        const timespec times[2] = {{0, UTIME_OMIT}, date->toTimespec()};
        (void)platform::changeHeldTimes(folder->fd(), times); // a folder without its stored date is still usable
    }
    return true;
}

std::string getCreateFileName(std::string_view folder, std::string_view name, std::string_view extension)
{
    return freeFileName(FolderNames(folder), name, extension);
}

std::string getCreateFolderName(std::string_view folder, std::string_view name)
{
    return freeFolderName(FolderNames(folder), name);
}

std::string getCreateName(std::string_view folder, std::string_view name)
{
    const FolderNames names(folder);
    const std::optional<struct stat> there = names.status(name);
    if (!there)
        return names.path(name);
    if (S_ISDIR(there->st_mode))
        return freeFolderName(names, name);
    return freeFileName(names, deletingPathExtension(name), pathExtension(name));
}

std::string getNewNameNotInNames(const std::vector<std::string>& names, std::string_view name,
                                 std::string_view flag)
{
    const std::unordered_set<std::string> taken(names.begin(), names.end());
    std::string candidate(name);
    for (unsigned long counter = 2; taken.count(candidate); ++counter)
        candidate = std::string(name) + "_" + std::string(flag) + std::to_string(counter);
    return candidate;
}

std::string getNewNameNotInNames(const std::vector<std::string>& names, std::string_view name)
{
    return getNewNameNotInNames(names, name, "");
}

const std::set<std::string>& ignoreFileNames()
{
    static const std::set<std::string> names{".DS_Store", "__MACOSX", "Thumbs.db"};
    return names;
}

} // namespace FileUtil
