#pragma once
// Copies files and folder trees into a destination folder. Everything is
// first rebuilt in a hidden staging folder inside the destination, each
// given item in a slot of its own, at most 4 folders at a time; when every
// copy has ended the results are moved in, each under a free name, so
// nothing in the destination is ever replaced. Staging folders are
// platform::StagingDirectory's: one left there by a process that was killed
// goes when the next copy starts, and no one else's ever does.
//
// Below a given folder links are copied as links, never followed; a given
// link to a folder is copied as that folder. Each given item's folder is
// opened once, and everything is reached beneath it: a file or folder is
// read only while it is what the listing saw, so one swapped for a link or
// another item meanwhile is named as changed, never read through. Folders get the source's
// permission bits under the umask, as files do. A destination that is a
// given folder or lies inside one is refused before anything is written.
//
// An item that cannot be copied (unreadable, a pipe, a full disk) is left
// out and named in the error; everything else arrives. A file arrives
// whole or not at all. A cancel moves nothing in and the staging folder
// goes. Cancelling: cancel(), "FilePropertyCancelNotification", or
// cancelling the platform::Thread that calls execute(); running file copies
// stop within a chunk.

#include "base/files/FilePropertyBase.h"
#include "base/files/IFilePropertyCopyURLSOperaion.h"
#include "platform/StagingDirectory.h"
#include "platform/Thread.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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
    // The failures of the last execute() in one error, a line for each in
    // the order of their paths, each naming what the user gave (never the
    // staging folder); nothing after a success or a cancel.
    std::optional<platform::Error> lastError() const;
    std::vector<platform::Error> failures() const;
    const std::string& desFolder() const { return desFolder_; }
    // Where each item arrived, in the order of the items, after a success.
    const std::vector<std::string>& copiedPaths() const { return copiedPaths_; }

    // Called on the thread of execute() as each item has arrived, with
    // where: lets a test change the destination at that moment.
    void setAfterArrival(std::function<void(const std::string&)> call) { afterArrival_ = std::move(call); }
    // Called with a source file's or folder's path after it was listed and
    // before it is opened, on the copying thread: lets a test change it at
    // that moment.
    void setBeforeOpen(std::function<void(const std::string&)> call) { beforeOpen_ = std::move(call); }

    // Item number `slot` staged under its own name.
    std::string fullPath(const std::string& path, size_t slot) const;
    void removeTempFile();

    platform::OperationQueue& queue() override { return FilePropertyBase::queue(); }
    const std::string& tempFolder() const override { return tempFolder_; }
    IActionProgress* progressDelegate() const override { return progressDelegate_; }
    bool createFolder(const std::string& sourcePath, const std::string& destPath) override;
    void setFolderMode(const std::string& destPath, mode_t mode) override;
    bool createFile(const std::string& sourcePath, platform::UniqueFd source, const std::string& destPath) override;
    bool createSymblink(const std::string& sourcePath, const std::string& destPath,
                        const std::string& targetPath) override;
    void startURL(CopySource folder, const std::string& relativePath, int priority) override;
    void willOpen(const std::string& sourcePath) override;
    void failed(platform::Error error) override;
    bool isStopped() const override;
    bool isStagingFolder(dev_t device, ino_t inode) const override;

private:
    [[nodiscard]] bool refuseDestinationInsideItems(const std::vector<std::string>& items);
    [[nodiscard]] bool createStagingFolder();
    void stageItem(const std::string& item, size_t slot);
    // Where the item staged in `slot` arrived; nothing when it could not be
    // moved.
    std::optional<std::string> moveIn(size_t slot, const std::string& item);
    // In the staging folder, deepest first, so a read-only folder is not
    // closed before its content.
    void applyFolderModes(const std::vector<std::string>& items);

    std::string desFolder_;
    IActionProgress* progressDelegate_;
    std::optional<platform::StagingDirectory> staging_;
    // Its work folder, where the slots are.
    std::string tempFolder_;
    dev_t stagingDevice_ = 0;
    ino_t stagingInode_ = 0;
    std::vector<std::string> staged_;
    std::vector<std::string> copiedPaths_;
    const platform::Thread* caller_ = nullptr;
    mutable std::mutex errorMutex_;
    std::vector<platform::Error> failures_;
    // Staged folder -> its permission bits, set once every copy has ended.
    std::map<std::string, mode_t> folderModes_;
    std::function<void(const std::string&)> afterArrival_;
    std::function<void(const std::string&)> beforeOpen_;
};
