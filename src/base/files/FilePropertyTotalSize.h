#pragma once
// The total size of files and folder trees, summed over an operation queue
// (at most 3 folders at a time). Symbolic links below the given items are
// sized as links, never followed.

#include "base/files/FilePropertyBase.h"
#include "base/files/IFileTotalSizeOperation.h"
#include "platform/HeldFolder.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

class FilePropertyTotalSize : public FilePropertyBase, public IFileTotalSizeOperation {
public:
    // cancelSender: "FilePropertyTotalSizeCancelNotification" posted by this
    // object (the document that owns the computation) cancels it; nullptr
    // means any poster does.
    explicit FilePropertyTotalSize(std::string path, const void* cancelSender = nullptr);
    explicit FilePropertyTotalSize(std::vector<std::string> paths, const void* cancelSender = nullptr);

    static std::optional<uint64_t> filesizeWithURL(const std::string& path);
    static std::optional<uint64_t> filesizeWithURLs(const std::vector<std::string>& paths);

    // Walks the items and waits for the walk; the total so far, or nothing
    // when the computation was cancelled. Results add up over several calls.
    std::optional<uint64_t> execute();

    uint64_t totalSize() const;

    void increaseSize(uint64_t bytes) override;
    const FilePropertyOptions* propertyOptions() const override { return FilePropertyBase::propertyOptions().get(); }
    bool isCancelled() const override { return FilePropertyBase::isCancelled(); }
    bool isDirectoryAndExecute(const std::string& path) override;

    // Queues the walk of one folder; false when the folder was walked
    // before (a link or mount loop) or the computation was cancelled.
    bool addOpeartion(const std::string& folder, int priority);
    // The same for a folder already open, whose status is `st`.
    bool addOperation(platform::HeldFolder folder, const struct stat& st, int priority);

protected:
    virtual std::shared_ptr<platform::Operation> makeOperation(platform::HeldFolder folder);
    mutable std::mutex countMutex_;

private:
    uint64_t totalSize_ = 0;
    std::set<std::pair<uint64_t, uint64_t>> visitedFolders_; // device, inode
};
