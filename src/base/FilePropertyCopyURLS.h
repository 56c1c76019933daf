#pragma once
// Copies files and folder trees into a destination folder. Everything is
// first rebuilt in a hidden staging folder inside the destination, each
// given item in a slot of its own, at most 4 folders at a time; only when
// every item was copied are the results moved in, each under a free name,
// so nothing in the destination is ever replaced.
//
// Below a given folder links are copied as links, never followed; a given
// link to a folder is copied as that folder. A destination that is a given
// folder or lies inside one is refused before anything is written.
//
// execute() is all or nothing for copying: on a failure or a cancel
// nothing is moved in and the staging folder goes. Cancelling: cancel(),
// "FilePropertyCancelNotification", or cancelling the platform::Thread that
// calls execute(); running file copies stop within a chunk.

#include "base/FilePropertyBase.h"
#include "base/IFilePropertyCopyURLSOperaion.h"
#include "platform/Thread.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FilePropertyCopyURLS : public FilePropertyBase, public IFilePropertyCopyURLSOperaion {
public:
    FilePropertyCopyURLS(std::string path, std::string desFolder, IActionProgress* delegate);
    FilePropertyCopyURLS(std::vector<std::string> paths, std::string desFolder, IActionProgress* delegate);
    ~FilePropertyCopyURLS() override;

    [[nodiscard]] static bool executeWithFileURL(const std::string& path, const std::string& desFolder,
                                                 IActionProgress* delegate);
    [[nodiscard]] static bool executeWithURLs(const std::vector<std::string>& paths, const std::string& desFolder,
                                              IActionProgress* delegate);

    // True only when every item was copied and moved in.
    [[nodiscard]] bool execute();
    // The first failure of the last execute(); nothing after a cancel.
    std::optional<platform::Error> lastError() const;
    const std::string& desFolder() const { return desFolder_; }
    // Where each item arrived, in the order of the items, after a success.
    const std::vector<std::string>& copiedPaths() const { return copiedPaths_; }

    // Item number `slot` staged under its own name.
    std::string fullPath(const std::string& path, size_t slot) const;
    void removeTempFile();

    platform::OperationQueue& queue() override { return FilePropertyBase::queue(); }
    const std::string& tempFolder() const override { return tempFolder_; }
    IActionProgress* progressDelegate() const override { return progressDelegate_; }
    bool createFolder(const std::string& path) override;
    bool createFile(const std::string& sourcePath, const std::string& destPath) override;
    bool createSymblink(const std::string& sourcePath, const std::string& destPath,
                        const std::string& targetPath) override;
    void startURL(const std::string& folder, const std::string& relativePath, int priority) override;
    void failed(platform::Error error) override;
    bool isStopped() const override;
    bool isStagingFolder(dev_t device, ino_t inode) const override;

private:
    [[nodiscard]] bool refuseDestinationInsideItems(const std::vector<std::string>& items);
    [[nodiscard]] bool createStagingFolder();
    [[nodiscard]] bool stageItem(const std::string& item, size_t slot);
    [[nodiscard]] bool moveIn(const std::string& staged);

    std::string desFolder_;
    IActionProgress* progressDelegate_;
    std::string tempFolder_;
    dev_t stagingDevice_ = 0;
    ino_t stagingInode_ = 0;
    std::vector<std::string> staged_;
    std::vector<std::string> copiedPaths_;
    const platform::Thread* caller_ = nullptr;
    std::atomic<bool> failed_{false};
    mutable std::mutex errorMutex_;
    std::optional<platform::Error> lastError_;
};
