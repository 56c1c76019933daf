#pragma once
// Copies one folder level of a tree copy: files and links at once, each
// sub-folder as an operation of its own on the same queue. Everything is
// reached beneath the given item's held folder and opened only while it is
// what the listing saw: never by its path, never through a link.

#include "base/files/IFilePropertyCopyURLSOperaion.h"
#include "platform/Operation.h"

#include <string>

class FilePropertyCopyURLSOperaion : public platform::Operation {
public:
    // source: the folder to copy. relativePath: where its copy goes,
    // relative to the delegate's tempFolder().
    FilePropertyCopyURLSOperaion(CopySource source, std::string relativePath, IFilePropertyCopyURLSOperaion& delegate)
        : source_(std::move(source)), relativePath_(std::move(relativePath)), delegate_(delegate) {}

    const std::string& loadURL() const { return source_.path; }
    const std::string& relativePath() const { return relativePath_; }
    void main() override;

private:
    // A failure is recorded with the delegate; the walk goes on.
    void copyEntry(int folderFd, const std::string& name, const std::string& destFolder);

    CopySource source_;
    std::string relativePath_;
    IFilePropertyCopyURLSOperaion& delegate_;
};
