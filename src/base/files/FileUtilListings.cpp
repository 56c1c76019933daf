/*
 * Lists what lies beneath folders, as relative names, full paths or counts, and builds a
 * FileListItem tree. Every listing opens its folder once through platform::HeldFolder and drives
 * platform::FolderWalk with a visitor. The Step the visitor returns decides whether the walk goes
 * into an item: helpers that return Pass see only direct entries, and those that return Enter see
 * the whole subtree. Full paths join the caller's folder string to each item's name or relative
 * path. Extension filters are matched against lower-cased extensions, and the functions that take
 * several paths check thread cancellation between them.
 */
#include "base/files/FileUtil.h"

#include "base/files/FileListItem.h"
#include "platform/FolderWalk.h"
#include "platform/HeldFolder.h"
#include "platform/Thread.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

namespace fs = std::filesystem;

using platform::FolderWalk;
using Step = FolderWalk::Step;

namespace FileUtil {

namespace {

bool isDsStore(const std::string& name)
{
    // A case-insensitive match, so ".DS_Store" and ".ds_store" are both caught.
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".ds_store";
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
    // A null filter set accepts everything; the keys are compared with the lower-cased extension
    // from getFileExtension.
    return !filters || filters->count(lowerExtension(path)) > 0;
}

std::string joined(const std::string& folder, const std::string& relative)
{
    // Joining "/a" with "b/c" gives "/a/b/c".
    return (fs::path(folder) / relative).string();
}

// Walks what is below the folder the caller chose, opened once: `visit`
// is given each item and answers whether to go into it. Links are walked
// only when `followLinks` says so.
bool walkBelow(const std::string& folder, const std::function<Step(const FolderWalk::Item&)>& visit,
               bool followLinks = false)
{
    const auto held = platform::HeldFolder::open(folder);
    // A folder that does not open gives false, and `visit` is never called.
    return held && FolderWalk(followLinks).walk(held->fd(), visit);
}

// Calls visit(item) for each entry directly inside the folder.
void walkEntries(const std::string& folder, const std::function<void(const FolderWalk::Item&)>& visit)
{
    walkBelow(folder, [&](const FolderWalk::Item& item) {
        visit(item);
        // Returning Pass for every item keeps the walk to the top level.
        return Step::Pass;
    });
}

std::vector<std::string> fullSubpaths(const std::string& folder, bool foldersOnly)
{
    std::vector<std::string> out;
    walkBelow(folder, [&](const FolderWalk::Item& item) {
        // In the folders-only mode .DS_Store is never tested; otherwise every item except
        // .DS_Store, in any case, is kept.
        if (foldersOnly ? item.isFolder() : !isDsStore(item.name()))
            out.push_back(joined(folder, item.relative()));
        // Entering everything lists the whole subtree; links are not followed because walkBelow's
        // default is used.
        return Step::Enter;
    });
    return out;
}

// The entries of the folder, with their full paths, that `keep` accepts.
std::vector<std::string> entriesWhere(const std::string& folder,
                                      const std::function<bool(const FolderWalk::Item&)>& keep)
{
    std::vector<std::string> out;
    walkEntries(folder, [&](const FolderWalk::Item& item) {
        if (keep(item))
            out.push_back(joined(folder, item.name()));
    });
    return out;
}

} // namespace

std::vector<std::string> getSubFilesInFolder(const std::string& folder)
{
    std::vector<std::string> out;
    walkBelow(folder, [&](const FolderWalk::Item& item) {
        // Relative paths, and unlike fullSubpaths, .DS_Store is kept.
        out.push_back(item.relative());
        return Step::Enter;
    });
    return out;
}

std::vector<std::string> subpathsAtPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        // Cancellation stops before the next path, and the paths gathered so far are returned.
        if (platform::Thread::current().isCancelled())
            break;
        // What is no folder opens as none and adds nothing.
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
    // Anything that does not lead to a folder counts as a file here.
    return entriesWhere(folder, [](const FolderWalk::Item& item) { return !item.leadsToFolder(); });
}

std::vector<std::string> getCurrentFoldersFullPath(const std::string& folder)
{
    return entriesWhere(folder, [](const FolderWalk::Item& item) { return item.isFolder(); });
}

std::vector<std::string> getCurrentFilesAndFoldersFullPath(
    const std::string& folder, const std::function<bool(const std::string&, const std::string&)>& checkFile)
{
    std::vector<std::string> out;
    walkEntries(folder, [&](const FolderWalk::Item& item) {
        // `checkFile` is given both the full path and the bare name.
        std::string path = joined(folder, item.name());
        if (checkFile(path, item.name()))
            out.push_back(std::move(path));
    });
    return out;
}

std::vector<std::string> getCurrentFilesAndFoldersFullPath(const std::string& folder)
{
    return entriesWhere(folder, [](const FolderWalk::Item&) { return true; });
}

void foldersnameOfCurrentDirectory(const std::string& folder, std::vector<std::string>& names)
{
    walkEntries(folder, [&](const FolderWalk::Item& item) {
        // Only bare names are appended, after whatever `names` already holds.
        if (item.leadsToFolder())
            names.push_back(item.name());
    });
}

void contentsOfFolder(const std::string& folder, std::vector<std::string>& names, const std::set<std::string>* filters)
{
    walkEntries(folder, [&](const FolderWalk::Item& item) {
        // With no filters every entry is kept, folders included; with filters, folders are dropped
        // and files must match.
        if (!filters || (!item.leadsToFolder() && passesFilter(item.name(), filters)))
            names.push_back(item.name());
    });
}

void filesInFolder(const std::string& folder, std::vector<std::string>& files, bool containsFolder,
                   const std::set<std::string>* filters)
{
    // Links to folders are walked, each folder once, so a loop ends.
    walkBelow(
        folder,
        [&](const FolderWalk::Item& item) {
            if (item.leadsToFolder()) {
                // Folders are listed only when `containsFolder` is set, but they are entered
                // either way.
                if (containsFolder)
                    files.push_back(joined(folder, item.relative()));
                return Step::Enter;
            }
            // Here .DS_Store is matched in exact case, unlike isDsStore.
            if (item.name() != ".DS_Store" && passesFilter(item.name(), filters))
                files.push_back(joined(folder, item.relative()));
            return Step::Pass;
        },
        true);
}

void filesInFolder(const std::string& folder, std::vector<std::string>& files)
{
    filesInFolder(folder, files, false, nullptr);
}

uint64_t getFilesNumberInFolder(const std::string& folder, bool containsFolder, const std::set<std::string>* filters)
{
    uint64_t count = 0;
    walkEntries(folder, [&](const FolderWalk::Item& item) {
        // Direct entries only: folders count only when `containsFolder` is set, and files count
        // when they pass the filter, so a null filter counts every file.
        if (item.leadsToFolder() ? containsFolder : passesFilter(item.name(), filters))
            ++count;
    });
    return count;
}

void recuriseFileModelList(FileListItem& node)
{
    // A node that is not a directory is left unchanged.
    if (!node.isDirectory())
        return;
    // The folder each item is added to, by depth: the walk goes depth first.
    std::vector<FileListItem*> parents{&node};
    walkBelow(node.path(), [&](const FolderWalk::Item& item) {
        // .DS_Store is skipped before cancellation is checked.
        if (item.name() == ".DS_Store")
            return Step::Pass;
        // Stop ends the walk; the children added so far stay in the tree.
        if (platform::Thread::current().isCancelled())
            return Step::Stop;
        // Direct entries have depth 0, so they get `node`. An item at depth 1 gets the child
        // pushed just before it, and a later sibling at depth 0 cuts the list back to `node`.
        parents.resize(item.depth() + 1);
        FileListItem& parent = *parents.back();
        const struct stat* st = item.status();
        auto child = std::make_shared<FileListItem>(joined(parent.path(), item.name()),
                                                    st ? static_cast<uint64_t>(st->st_size) : 0,
                                                    st && S_ISDIR(st->st_mode));
        parent.addChild(child);
        parents.push_back(child.get());
        return child->isDirectory() ? Step::Enter : Step::Pass;
    });
}

} // namespace FileUtil
