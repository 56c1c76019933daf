#pragma once
// Lists one folder level for a file list; sub-folders become operations of
// their own on the same queue.

#include "base/files/IFilePropertyTotalFilesOperation.h"
#include "platform/Operation.h"

#include <string>

class FilePropertyTotalFilesOperation : public platform::Operation {
public:
    FilePropertyTotalFilesOperation(std::string folder, IFilePropertyTotalFilesOperation& delegate)
        : currentDirectory_(std::move(folder)), delegate_(delegate)
    {
        initParameter();
    }

    const std::string& currentDirectory() const { return currentDirectory_; }
    void main() override { loadFiles(); }
    void loadFiles();

protected:
    // For variants that need more than the folder and the delegate.
    void initParameter() {}
    IFilePropertyTotalFilesOperation& delegate() { return delegate_; }

private:
    std::string currentDirectory_;
    IFilePropertyTotalFilesOperation& delegate_;
};
