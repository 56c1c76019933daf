#pragma once
// A whole file mapped read-only into memory: large inputs are read where
// they lie instead of being copied into the heap. The mapping is private
// and read-only; a file that another process cuts short while it is mapped
// faults on reads past its new end, as any mapped file does.

#include "platform/Error.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // The file's bytes as they are now. An empty file maps to no bytes; a
    // path that is not a readable regular file gives nothing and *error
    // (EISDIR for a folder, EINVAL for anything else that is no file).
    static std::optional<FileMapping> open(const std::string& path, Error* error = nullptr);

    std::string_view bytes() const { return {static_cast<const char*>(address_), length_}; }

private:
    void* address_ = nullptr;
    size_t length_ = 0;
};

} // namespace platform
