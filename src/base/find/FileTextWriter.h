#pragma once
// Writes the new text of a file beside it and renames it over the file
// once all of it is written, so that the file holds its old text or its
// new one, never a part of either. All of it happens in the file's folder
// as the walk opened it, through its descriptor: a folder of the path
// swapped for a link is never followed. The new file is what the old one
// was: its owner and group, its mode (set-id bits only with the owner kept),
// exactly its extended attributes and ACLs (none inherited from the folder
// is added). A file with more than one name, or one that is no longer what
// was read (another file, a link, or written to since, even with its
// modification time put back), is left as it is now and named in error().
// Texts are appended in UTF-8 as they come, in any length, through a small
// buffer. Nothing here throws; a failure leaves error() naming the file and
// the reason, and the temporary file is removed.

#include "base/find/FileInFolder.h"
#include "base/find/FindTextError.h"
#include "platform/Error.h"
#include "platform/UniqueFd.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class FileTextWriter {
public:
    // Writes all of the bytes to a descriptor it does not own, or returns
    // false with errno set; tests put a full disk here.
    using WriteFunction = std::function<bool(int borrowedFd, const char* data, size_t length)>;

    // `read` is fstat of the descriptor the old text was read from.
    FileTextWriter(FileInFolder target, const struct stat& read, WriteFunction write = {});
    // Drops the temporary file unless commit() succeeded.
    ~FileTextWriter();
    FileTextWriter(const FileTextWriter&) = delete;
    FileTextWriter& operator=(const FileTextWriter&) = delete;

    [[nodiscard]] bool append(std::string_view bytes);
    // Unpaired surrogates become U+FFFD.
    [[nodiscard]] bool append(std::u16string_view text);
    // Writes what is buffered, gives the file what the old one had and
    // renames it over the target, if the target is still what was read.
    [[nodiscard]] bool commit();
    const std::optional<platform::Error>& error() const { return error_; }

private:
    bool open();
    bool flush();
    bool fail(FindTextError::Code code, const std::string& what, const std::string& reason);
    bool failErrno(const std::string& what, int number);
    // Owner, extended attributes, then mode: a change of owner clears the
    // set-id bits, and an ACL, given or taken away, rewrites the group bits.
    bool takeOverAttributes();
    bool isStillAsRead();
    void discard();

    FileInFolder target_;
    WalkedFolder::Descriptor folder_;
    struct stat read_;
    std::string temporary_;
    WriteFunction write_;
    platform::UniqueFd fd_;
    std::string buffer_;
    bool committed_ = false;
    std::optional<platform::Error> error_;
};
