#include "base/files/FilePropertyTotalSize.h"

#include "base/files/FileTotalSizeOperation.h"
#include "base/files/FileUtil.h"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

FilePropertyTotalSize::FilePropertyTotalSize(std::string path, const void* cancelSender)
    : FilePropertyBase(std::move(path))
{
    queue().setMaxConcurrentOperationCount(3);
    listenForCancel(FilePropertyTotalSizeCancelNotification, cancelSender);
}

FilePropertyTotalSize::FilePropertyTotalSize(std::vector<std::string> paths, const void* cancelSender)
    : FilePropertyBase(std::move(paths))
{
    queue().setMaxConcurrentOperationCount(3);
    listenForCancel(FilePropertyTotalSizeCancelNotification, cancelSender);
}

std::optional<uint64_t> FilePropertyTotalSize::filesizeWithURL(const std::string& path)
{
    return FilePropertyTotalSize(path).execute();
}

std::optional<uint64_t> FilePropertyTotalSize::filesizeWithURLs(const std::vector<std::string>& paths)
{
    return FilePropertyTotalSize(paths).execute();
}

uint64_t FilePropertyTotalSize::totalSize() const
{
    std::lock_guard lock(countMutex_);
    return totalSize_;
}

void FilePropertyTotalSize::increaseSize(uint64_t bytes)
{
    std::lock_guard lock(countMutex_);
    totalSize_ += bytes;
}

bool FilePropertyTotalSize::isDirectoryAndExecute(const std::string& path)
{
    return !sytemDirectory() || *sytemDirectory() != path;
}

std::shared_ptr<platform::Operation> FilePropertyTotalSize::makeOperation(platform::HeldFolder folder)
{
    return std::make_shared<FileTotalSizeOperation>(std::move(folder), *this);
}

bool FilePropertyTotalSize::addOpeartion(const std::string& folder, int priority)
{
    if (isCancelled())
        return false;
    struct stat st {};
    if (auto held = platform::HeldFolder::open(folder)) {
        if (::fstat(held->fd(), &st) != 0)
            return false;
        return addOperation(std::move(*held), st, priority);
    }
    // A folder that is there but cannot be opened counts, adding nothing.
    auto parent = platform::HeldFolder::parentOf(folder);
    if (!parent || ::fstatat(parent->first.fd(), parent->second.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return addOperation(platform::HeldFolder(platform::UniqueFd(), folder), st, priority);
}

bool FilePropertyTotalSize::addOperation(platform::HeldFolder folder, const struct stat& st, int priority)
{
    if (isCancelled())
        return false;
    {
        std::lock_guard lock(countMutex_);
        if (!visitedFolders_.emplace(st.st_dev, st.st_ino).second)
            return false;
    }
    auto op = makeOperation(std::move(folder));
    op->setQueuePriority(priority);
    queue().addOperation(std::move(op));
    return true;
}

std::optional<uint64_t> FilePropertyTotalSize::execute()
{
    std::vector<std::string> items = URLs();
    std::error_code ec;
    if (items.size() == 1 && fs::is_directory(items[0], ec)) {
        if (isContainsSelf())
            increaseFolderNumber();
        std::vector<std::string> children;
        for (const auto& entry : fs::directory_iterator(items[0], ec))
            children.push_back(entry.path().string());
        setURLs(children);
        items = std::move(children);
    }
    const FilePropertyOptions* options = propertyOptions();
    for (const std::string& item : items) {
        if (isCancelled())
            break;
        const std::string path = fs::weakly_canonical(item, ec).string();
        if (FilePropertyOptions::skips(options, FileUtil::getFileName(path)))
            continue;
        if (fs::is_directory(path, ec)) {
            if (isDirectoryAndExecute(path) && addOpeartion(path, 1))
                increaseFolderNumber();
            continue;
        }
        increaseFileNumber();
        increaseSize(FileUtil::getFileSize(path));
    }
    queue().waitUntilAllOperationsAreFinished();
    if (isCancelled())
        return std::nullopt;
    return totalSize();
}
