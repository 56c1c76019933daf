#pragma once
// The total size plus the numbers of folders and files below the items.

#include "base/files/FilePropertyTotalSize.h"

class FilePropertyFileNumAndSize : public FilePropertyTotalSize {
public:
    using FilePropertyTotalSize::FilePropertyTotalSize;

    void increaseFolderNumber() override;
    void increaseFileNumber() override;
    uint64_t folderNumber() const;
    uint64_t fileNumber() const;

protected:
    std::shared_ptr<platform::Operation> makeOperation(platform::HeldFolder folder) override;

private:
    uint64_t folderNumber_ = 0;
    uint64_t fileNumber_ = 0;
};
