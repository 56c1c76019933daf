#pragma once
// A tar archive file read by position, with a read-ahead over the headers
// (and the small members between them), so a walk over many small members
// costs one read per read-ahead instead of two per member.

#include <string>
#include <memory>

#include "Archive/tar/TarSource.h"
#include "platform/UniqueFd.h"

class TarFileSource final : public TarSource {
public:
    TarFileSource();

    // False when the path is no regular file that can be read.
    [[nodiscard]] bool open(const std::string& path);

    std::optional<size_t> readAt(uint64_t offset, uint8_t* buffer, size_t length) override;
    std::optional<uint64_t> size() const override { return size_; }

private:
    platform::UniqueFd fd_;
    uint64_t size_ = 0;
    // Left unset until read into: a small archive touches little of it.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t bufferLength_ = 0;
    uint64_t bufferOffset_ = 0;
};
