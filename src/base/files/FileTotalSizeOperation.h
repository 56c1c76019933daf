#pragma once
// Sizes one folder level: files add to a local sum reported once at the
// end, sub-folders become operations of their own on the same queue. The
// folder is held open; what lies in it is reached beneath it, never
// through a link.

#include "base/files/IFileTotalSizeOperation.h"
#include "platform/HeldFolder.h"
#include "platform/Operation.h"

#include <optional>
#include <string>

class FilePropertyTotalSize;

class FileTotalSizeOperation : public platform::Operation {
public:
    // Sub-folders go to the delegate, which queues them on its own queue.
    // The folder is opened when the walk starts.
    FileTotalSizeOperation(std::string folder, FilePropertyTotalSize& delegate)
        : currentDirectory_(std::move(folder)), delegate_(delegate) {}
    // A folder already open; an invalid descriptor (a folder that could
    // not be opened) contributes nothing.
    FileTotalSizeOperation(platform::HeldFolder folder, FilePropertyTotalSize& delegate)
        : currentDirectory_(folder.path()), held_(std::move(folder)), delegate_(delegate) {}

    const std::string& currentDirectory() const { return currentDirectory_; }
    void main() override;

protected:
    // Called for every entry found; the counting variant counts here.
    virtual void foundFolder() {}
    virtual void foundFile() {}
    FilePropertyTotalSize& delegate() { return delegate_; }

private:
    std::string currentDirectory_;
    std::optional<platform::HeldFolder> held_;
    FilePropertyTotalSize& delegate_;
};
