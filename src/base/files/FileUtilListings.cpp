#include "base/files/FileUtil.h"

#include "base/files/FileListItem.h"
#include "platform/Thread.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace FileUtil {

namespace {

bool isDsStore(const fs::path& path)
{
    std::string name = path.filename().string();
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == ".ds_store";
}

std::string lowerExtension(const std::string& path)
{
    std::string ext = getFileExtension(path);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool passesFilter(const std::string& path, const std::set<std::string>* filters)
{
    return !filters || filters->count(lowerExtension(path)) > 0;
}

// Calls visit(relative path, entry) for everything below the folder, links
// to folders not descended into.
template <typename Visit>
void walkTree(const std::string& folder, Visit visit)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        visit(it->path().lexically_relative(folder), *it);
}

// Calls visit(full path, name) for each entry directly inside the folder.
template <typename Visit>
void walkEntries(const std::string& folder, Visit visit)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        visit(it->path().string(), it->path().filename().string());
}

std::vector<std::string> fullSubpaths(const std::string& folder, bool foldersOnly)
{
    std::vector<std::string> out;
    walkTree(folder, [&](const fs::path& rel, const fs::directory_entry& entry) {
        std::error_code ec;
        if (foldersOnly ? entry.is_directory(ec) && !entry.is_symlink(ec) : !isDsStore(rel))
            out.push_back((fs::path(folder) / rel).string());
    });
    return out;
}

void filesInFolder(const std::string& folder, std::vector<std::string>& files, bool containsFolder,
                   const std::set<std::string>* filters, std::set<std::pair<dev_t, ino_t>>& visited)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !visited.emplace(st.st_dev, st.st_ino).second)
        return; // unreadable, or a folder reached again through a link loop
    walkEntries(folder, [&](const std::string& path, const std::string& name) {
        if (isDirectoryFilePath(path)) {
            if (containsFolder)
                files.push_back(path);
            filesInFolder(path, files, containsFolder, filters, visited);
        } else if (name != ".DS_Store" && passesFilter(path, filters)) {
            files.push_back(path);
        }
    });
}

} // namespace

std::vector<std::string> getSubFilesInFolder(const std::string& folder)
{
    std::vector<std::string> out;
    walkTree(folder, [&](const fs::path& rel, const fs::directory_entry&) { out.push_back(rel.string()); });
    return out;
}

std::vector<std::string> subpathsAtPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        if (platform::Thread::current().isCancelled())
            break;
        if (isDirectoryFilePath(path))
            for (std::string& sub : getSubFilesInFolder(path))
                out.push_back(std::move(sub));
    }
    return out;
}

std::vector<std::string> subpathsFullPathAtPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        if (platform::Thread::current().isCancelled())
            break;
        if (isDirectoryFilePath(path))
            for (std::string& sub : fullSubpaths(path, false))
                out.push_back(std::move(sub));
    }
    return out;
}

std::vector<std::string> subpathsFullPathAtPath(const std::string& folder)
{
    return fullSubpaths(folder, false);
}

std::vector<std::string> getTotalAllFilesFullPath(const std::string& folder)
{
    return fullSubpaths(folder, false);
}

std::vector<std::string> getTotalFoldersFullPath(const std::string& folder)
{
    return fullSubpaths(folder, true);
}

std::vector<std::string> getCurrentFilesFullPath(const std::string& folder)
{
    return getCurrentFilesAndFoldersFullPath(
        folder, [](const std::string& path, const std::string&) { return !isDirectoryFilePath(path); });
}

std::vector<std::string> getCurrentFoldersFullPath(const std::string& folder)
{
    return getCurrentFilesAndFoldersFullPath(
        folder, [](const std::string& path, const std::string&) { return isDirectoryFileType(path); });
}

std::vector<std::string> getCurrentFilesAndFoldersFullPath(
    const std::string& folder, const std::function<bool(const std::string&, const std::string&)>& checkFile)
{
    std::vector<std::string> out;
    walkEntries(folder, [&](const std::string& path, const std::string& name) {
        if (checkFile(path, name))
            out.push_back(path);
    });
    return out;
}

std::vector<std::string> getCurrentFilesAndFoldersFullPath(const std::string& folder)
{
    return getCurrentFilesAndFoldersFullPath(folder, [](const std::string&, const std::string&) { return true; });
}

void foldersnameOfCurrentDirectory(const std::string& folder, std::vector<std::string>& names)
{
    walkEntries(folder, [&](const std::string& path, const std::string& name) {
        if (isDirectoryFilePath(path))
            names.push_back(name);
    });
}

void contentsOfFolder(const std::string& folder, std::vector<std::string>& names, const std::set<std::string>* filters)
{
    walkEntries(folder, [&](const std::string& path, const std::string& name) {
        if (!filters || (!isDirectoryFilePath(path) && passesFilter(path, filters)))
            names.push_back(name);
    });
}

void filesInFolder(const std::string& folder, std::vector<std::string>& files, bool containsFolder,
                   const std::set<std::string>* filters)
{
    std::set<std::pair<dev_t, ino_t>> visited;
    filesInFolder(folder, files, containsFolder, filters, visited);
}

void filesInFolder(const std::string& folder, std::vector<std::string>& files)
{
    filesInFolder(folder, files, false, nullptr);
}

uint64_t getFilesNumberInFolder(const std::string& folder, bool containsFolder, const std::set<std::string>* filters)
{
    uint64_t count = 0;
    walkEntries(folder, [&](const std::string& path, const std::string&) {
        if (isDirectoryFilePath(path) ? containsFolder : passesFilter(path, filters))
            ++count;
    });
    return count;
}

void recuriseFileModelList(FileListItem& node)
{
    if (!node.isDirectory())
        return;
    std::error_code ec;
    for (fs::directory_iterator it(node.path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == ".DS_Store")
            continue;
        if (platform::Thread::current().isCancelled())
            return;
        auto child = std::make_shared<FileListItem>(it->path().string());
        node.addChild(child);
        recuriseFileModelList(*child);
    }
}

} // namespace FileUtil
