#pragma once
// The folder walk of a size computation that also counts what it finds.

#include "base/files/FileTotalSizeOperation.h"

class FilePropertyFileNumSizeOperation : public FileTotalSizeOperation {
public:
    using FileTotalSizeOperation::FileTotalSizeOperation;

protected:
    void foundFolder() override;
    void foundFile() override;
};
