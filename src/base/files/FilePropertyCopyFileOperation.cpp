#include "base/files/FilePropertyCopyFileOperation.h"

#include "platform/FileSystem.h"

#include <cerrno>

void FilePropertyCopyFileOperation::main()
{
    if (isCancelled() || delegate_.isStopped())
        return;
    delegate_.willReadChunk(startPosition_);
    std::vector<char> chunk(length_);
    const std::optional<size_t> got = platform::readAllAt(sourceFd_, chunk.data(), length_, startPosition_);
    if (!got) {
        delegate_.onReadFailed(startPosition_, errno);
        return;
    }
    // The size was taken when the copy began: less now means the source
    // shrank, and the chunks behind this one could never be written.
    if (*got != length_) {
        delegate_.onReadFailed(startPosition_, 0);
        return;
    }
    if (isCancelled() || delegate_.isStopped())
        return;
    if (!delegate_.onWriteBuffer(std::move(chunk), startPosition_))
        delegate_.waitForRoom();
}
