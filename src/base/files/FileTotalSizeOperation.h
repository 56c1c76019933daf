#pragma once
// Sizes one folder level: files add to a local sum reported once at the
// end, sub-folders become operations of their own on the same queue.

#include "base/files/IFileTotalSizeOperation.h"
#include "platform/Operation.h"

#include <string>

class FilePropertyTotalSize;

class FileTotalSizeOperation : public platform::Operation {
public:
    // Sub-folders go to the delegate, which queues them on its own queue.
    FileTotalSizeOperation(std::string folder, FilePropertyTotalSize& delegate)
        : currentDirectory_(std::move(folder)), delegate_(delegate) {}

    const std::string& currentDirectory() const { return currentDirectory_; }
    void main() override;

protected:
    // Called for every entry found; the counting variant counts here.
    virtual void foundFolder() {}
    virtual void foundFile() {}
    FilePropertyTotalSize& delegate() { return delegate_; }

private:
    std::string currentDirectory_;
    FilePropertyTotalSize& delegate_;
};
