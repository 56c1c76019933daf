#pragma once
// Lists one folder level for a file list; sub-folders become operations of
// their own on the same queue, each reached from the folder that listed it.

#include "base/files/IFilePropertyTotalFilesOperation.h"
#include "platform/HeldFolder.h"
#include "platform/Operation.h"

#include <optional>

#include <string>

class FilePropertyTotalFilesOperation : public platform::Operation {
public:
    FilePropertyTotalFilesOperation(std::string folder, IFilePropertyTotalFilesOperation& delegate)
        : currentDirectory_(std::move(folder)), delegate_(delegate)
    {
        initParameter();
    }
    // A folder already open; an invalid descriptor lists nothing.
    FilePropertyTotalFilesOperation(platform::HeldFolder folder, IFilePropertyTotalFilesOperation& delegate)
        : currentDirectory_(folder.path()), held_(std::move(folder)), delegate_(delegate)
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
    std::optional<platform::HeldFolder> held_;
    IFilePropertyTotalFilesOperation& delegate_;
};
