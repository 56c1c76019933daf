/*
 * Adds folder and file counts to the inherited size total; each is read and bumped under the
 * inherited countMutex_, since queued folder walks report concurrently.
 */
#include "base/files/FilePropertyFileNumAndSize.h"

#include "base/files/FilePropertyFileNumSizeOperation.h"

void FilePropertyFileNumAndSize::increaseFolderNumber()
{
    std::lock_guard lock(countMutex_);
    ++folderNumber_;
}

void FilePropertyFileNumAndSize::increaseFileNumber()
{
    std::lock_guard lock(countMutex_);
    ++fileNumber_;
}

uint64_t FilePropertyFileNumAndSize::folderNumber() const
{
    std::lock_guard lock(countMutex_);
    return folderNumber_;
}

uint64_t FilePropertyFileNumAndSize::fileNumber() const
{
    std::lock_guard lock(countMutex_);
    return fileNumber_;
}

// Queued walks are the counting kind, so what they find below feeds these counters.
std::shared_ptr<platform::Operation> FilePropertyFileNumAndSize::makeOperation(platform::HeldFolder folder)
{
    return std::make_shared<FilePropertyFileNumSizeOperation>(std::move(folder), *this);
}
