#pragma once
// Reads one chunk of the source for a file copy and hands it over.

#include "base/files/IFilePropertyCopyFileOperation.h"
#include "platform/Operation.h"

#include <cstddef>
#include <cstdint>

class FilePropertyCopyFileOperation : public platform::Operation {
public:
    // sourceFd stays owned by the copy, which outlives its queue's work.
    FilePropertyCopyFileOperation(int sourceFd, uint64_t startPosition, size_t length,
                                  IFilePropertyCopyFileOperation& delegate)
        : sourceFd_(sourceFd), startPosition_(startPosition), length_(length), delegate_(delegate) {}

    uint64_t startPosition() const { return startPosition_; }
    void main() override;

private:
    int sourceFd_;
    uint64_t startPosition_;
    size_t length_;
    IFilePropertyCopyFileOperation& delegate_;
};
