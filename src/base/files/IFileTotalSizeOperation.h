#pragma once
// What a folder operation reports to the computation that queued it.

#include <cstdint>

class FilePropertyOptions;

class IFileTotalSizeOperation {
public:
    virtual ~IFileTotalSizeOperation() = default;
    virtual void increaseSize(uint64_t bytes) = 0;
    virtual void increaseFolderNumber() {}
    virtual void increaseFileNumber() {}
    virtual const FilePropertyOptions* propertyOptions() const = 0;
    // A computation that was cancelled queues no further folders.
    virtual bool isCancelled() const = 0;
};
