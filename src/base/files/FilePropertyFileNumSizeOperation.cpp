/*
 * Forwards each folder and file the inherited size walk reports to the delegate's counters.
 */
#include "base/files/FilePropertyFileNumSizeOperation.h"

#include "base/files/FilePropertyTotalSize.h"

void FilePropertyFileNumSizeOperation::foundFolder()
{
    delegate().increaseFolderNumber();
}

void FilePropertyFileNumSizeOperation::foundFile()
{
    delegate().increaseFileNumber();
}
