#include "base/files/FilePropertyTotalFiles.h"

#include "base/files/FilePropertyTotalFilesOperation.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace {

constexpr int ListQueueWidth = 3;

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

FilePropertyTotalFiles::FilePropertyTotalFiles(std::string path) : FilePropertyBase(std::move(path))
{
    FilePropertyBase::queue().setMaxConcurrentOperationCount(ListQueueWidth);
}

FilePropertyTotalFiles::FilePropertyTotalFiles(std::vector<std::string> paths) : FilePropertyBase(std::move(paths))
{
    FilePropertyBase::queue().setMaxConcurrentOperationCount(ListQueueWidth);
}

std::optional<std::vector<std::string>> FilePropertyTotalFiles::filesizeWithURL(const std::string& path)
{
    return FilePropertyTotalFiles(path).execute();
}

std::optional<std::vector<std::string>> FilePropertyTotalFiles::filesizeWithURLs(const std::vector<std::string>& paths)
{
    return FilePropertyTotalFiles(paths).execute();
}

std::vector<std::string> FilePropertyTotalFiles::files() const
{
    std::lock_guard lock(filesMutex_);
    return files_;
}

bool FilePropertyTotalFiles::addFiles(std::vector<std::string> files)
{
    std::lock_guard lock(filesMutex_);
    files_.insert(files_.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    return true;
}

bool FilePropertyTotalFiles::isDirectoryAndExecute(const std::string& path)
{
    return !sytemDirectory() || *sytemDirectory() != path;
}

bool FilePropertyTotalFiles::markWalked(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    std::lock_guard lock(filesMutex_);
    return walkedFolders_.emplace(st.st_dev, st.st_ino).second;
}

bool FilePropertyTotalFiles::startURL(const std::string& folder, int priority)
{
    if (isCancelled() || !markWalked(folder))
        return false;
    auto operation = std::make_shared<FilePropertyTotalFilesOperation>(folder, *this);
    operation->setQueuePriority(priority);
    FilePropertyBase::queue().addOperation(std::move(operation));
    return true;
}

std::optional<std::vector<std::string>> FilePropertyTotalFiles::execute()
{
    caller_ = &platform::Thread::current();
    {
        std::lock_guard lock(filesMutex_);
        walkedFolders_.clear();
    }
    std::vector<std::string> items = URLs();
    // One folder alone: its own path first, then its children as the items.
    // The items themselves stay as given, so a second call lists the same.
    if (items.size() == 1 && isFolder(items[0])) {
        const std::string folder = items[0];
        addFiles({folder});
        markWalked(folder);
        items.clear();
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
        const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
        while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                items.push_back(prefix + name);
        }
    }
    loadURLS(items);
    FilePropertyBase::queue().waitUntilAllOperationsAreFinished();
    if (isCancelled())
        return std::nullopt;
    return files();
}

void FilePropertyTotalFiles::loadURLS(const std::vector<std::string>& items)
{
    for (const std::string& item : items) {
        if (isCancelled())
            return;
        struct stat st {};
        if (::lstat(item.c_str(), &st) != 0)
            continue; // nothing there: nothing to list
        if (!isFolder(item)) {
            addFiles({item});
            continue;
        }
        if (!isDirectoryAndExecute(item))
            continue;
        addFiles({item});
        startURL(item, 1);
    }
}
