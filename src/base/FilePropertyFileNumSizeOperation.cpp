/*
 * Counting callbacks of a walk: each folder or file found raises its delegate's matching total.
 */
#include "base/FilePropertyFileNumSizeOperation.h"

#include "base/FilePropertyTotalSize.h"

void FilePropertyFileNumSizeOperation::foundFolder()
{
    delegate().increaseFolderNumber();
}

void FilePropertyFileNumSizeOperation::foundFile()
{
    delegate().increaseFileNumber();
}
