#pragma once
// What a folder operation of a tree copy asks of the copy that queued it.
// The create calls answer false after recording why, naming the source;
// the copy goes on with the next item.

#include "base/files/IActionProgress.h"
#include "platform/Error.h"
#include "platform/HeldFolder.h"
#include "platform/OperationQueue.h"
#include "platform/UniqueFd.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// A folder of a tree to copy: the given item's folder, held open from the
// moment it was chosen, and the folder beneath it as its listing saw it.
struct CopySource {
    std::shared_ptr<const platform::HeldFolder> top;
    // Below top ("" for top itself), never reached through a link.
    std::string beneath;
    // Its status when listed: it is copied only while it is still that folder.
    struct stat listed {};
    // For messages.
    std::string path;
};

class IFilePropertyCopyURLSOperaion {
public:
    virtual ~IFilePropertyCopyURLSOperaion() = default;
    virtual platform::OperationQueue& queue() = 0;
    // The hidden staging folder everything is built in.
    virtual const std::string& tempFolder() const = 0;
    virtual IActionProgress* progressDelegate() const = 0;
    [[nodiscard]] virtual bool createFolder(const std::string& sourcePath, const std::string& destPath) = 0;
    // The permission bits a copied folder gets once everything in it is
    // written (only then: a read-only folder could not be filled).
    virtual void setFolderMode(const std::string& destPath, mode_t mode) = 0;
    // Copies the file open as `source`, opened as listed and checked.
    [[nodiscard]] virtual bool createFile(const std::string& sourcePath, platform::UniqueFd source,
                                          const std::string& destPath) = 0;
    [[nodiscard]] virtual bool createSymblink(const std::string& sourcePath, const std::string& destPath,
                                              const std::string& targetPath) = 0;
    // Queues the copy of a folder into tempFolder()/relativePath.
    virtual void startURL(CopySource folder, const std::string& relativePath, int priority) = 0;
    // Called after an entry was listed as a file or folder and before it is
    // opened: lets a test change it at that moment.
    virtual void willOpen(const std::string& /*sourcePath*/) {}
    // Records a failure of the operation itself (a folder not listed, an
    // item of a kind that is never copied); the copy goes on.
    virtual void failed(platform::Error error) = 0;
    // Cancelled: the whole copy ends and leaves nothing.
    virtual bool isStopped() const = 0;
    // The staging folder seen from inside a walk, which never copies it.
    virtual bool isStagingFolder(dev_t device, ino_t inode) const = 0;
};
