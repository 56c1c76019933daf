#pragma once
// Writes the new text of a file beside it and renames it over the file
// once all of it is written, so that the file holds its old text or its
// new one, never a part of either; the file keeps its mode. Texts are
// appended in UTF-8 as they come, in any length, through a small buffer.
// Nothing here throws; a failure leaves error() naming the file and the
// system's reason, and the temporary file is removed.

#include "base/find/FindTextError.h"
#include "platform/Error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class FileTextWriter {
public:
    // Writes all of the bytes or returns false with errno set; tests put a
    // full disk here.
    using WriteFunction = std::function<bool(int fd, const char* data, size_t length)>;

    explicit FileTextWriter(std::filesystem::path target, WriteFunction write = {});
    // Drops the temporary file unless commit() succeeded.
    ~FileTextWriter();
    FileTextWriter(const FileTextWriter&) = delete;
    FileTextWriter& operator=(const FileTextWriter&) = delete;

    [[nodiscard]] bool append(std::string_view bytes);
    // Unpaired surrogates become U+FFFD.
    [[nodiscard]] bool append(std::u16string_view text);
    // Writes what is buffered, gives the file the target's mode and renames
    // it over the target.
    [[nodiscard]] bool commit();
    const std::optional<platform::Error>& error() const { return error_; }

private:
    bool open();
    bool flush();
    bool fail(const std::string& what, int number);
    void discard();

    std::filesystem::path target_;
    std::string temporary_;
    WriteFunction write_;
    int fd_ = -1;
    std::string buffer_;
    bool committed_ = false;
    std::optional<platform::Error> error_;
};
