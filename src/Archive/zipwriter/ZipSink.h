#pragma once
// The archive file being written: buffered appends, patches of bytes
// already written (the sizes in a local header, known only at the entry's
// end), and cutting the file back (an entry written again another way). The
// first failure sticks, so a full disk is reported by every later call and
// by close, never lost.

#include "Archive/zip/ZipResult.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zipcontainer {

class ZipSink {
public:
    ZipSink() = default;
    ~ZipSink();
    ZipSink(const ZipSink&) = delete;
    ZipSink& operator=(const ZipSink&) = delete;

    // Creates the file, or truncates the one there.
    ZipResult open(const std::string& path);
    bool isOpen() const { return fd_.valid(); }
    // Bytes handed to write so far: where the next byte goes.
    std::uint64_t position() const { return position_; }
    ZipResult status() const { return status_; }

    ZipResult write(const std::uint8_t* data, std::size_t length);
    ZipResult write(const std::vector<std::uint8_t>& data) { return write(data.data(), data.size()); }
    ZipResult patch(std::uint64_t offset, const std::uint8_t* data, std::size_t length);
    // Drops every byte from offset on: the next write goes there.
    [[nodiscard]] ZipResult truncate(std::uint64_t offset);
    // Writes what is buffered and closes the file; answers the first failure.
    ZipResult close();

private:
    ZipResult flush();
    ZipResult fail(ZipResult result);

    platform::UniqueFd fd_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t position_ = 0;
    ZipResult status_ = ZipResult::Ok;
};

} // namespace zipcontainer
