#pragma once
// Copies one folder level of a tree copy: files and links at once, each
// sub-folder as an operation of its own on the same queue.

#include "base/files/IFilePropertyCopyURLSOperaion.h"
#include "platform/Operation.h"

#include <string>

class FilePropertyCopyURLSOperaion : public platform::Operation {
public:
    // loadURL: the folder to copy. relativePath: where its copy goes,
    // relative to the delegate's tempFolder().
    FilePropertyCopyURLSOperaion(std::string loadURL, std::string relativePath, IFilePropertyCopyURLSOperaion& delegate)
        : loadURL_(std::move(loadURL)), relativePath_(std::move(relativePath)), delegate_(delegate) {}

    const std::string& loadURL() const { return loadURL_; }
    const std::string& relativePath() const { return relativePath_; }
    void main() override;

private:
    // A failure is recorded with the delegate; the walk goes on.
    void copyEntry(int folderFd, const std::string& name, const std::string& destFolder);

    std::string loadURL_;
    std::string relativePath_;
    IFilePropertyCopyURLSOperaion& delegate_;
};
