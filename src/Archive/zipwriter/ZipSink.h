#pragma once
// The archive file being written: buffered appends, patches of bytes
// already written (the sizes in a local header, known only at the entry's
// end), and cutting the file back (an entry written again another way). The
// first failure sticks, so a full disk is reported by every later call and
// by close, never lost.
//
// The bytes go to a new hidden file beside the archive's name, in its
// folder held open, which takes that name when the archive closes whole:
// nothing is ever written through a link put at the name, and only a
// regular file of the user's own is replaced (its permission bits kept). A
// failed archive leaves the name as it was.

#include "Archive/zip/ZipResult.h"
#include "platform/HeldFolder.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zipcontainer {

class ZipSink {
public:
    ZipSink() = default;
    ~ZipSink();
    ZipSink(const ZipSink&) = delete;
    ZipSink& operator=(const ZipSink&) = delete;

    // Begins a new file to be given `path`'s name at close. OpenFailed,
    // with openError() telling why, when its folder cannot be opened or the
    // name holds what is never replaced (a link, a folder, another's file).
    ZipResult open(const std::string& path);
    // The errno of the last failed open or put in place: ELOOP for a link
    // at the name, EEXIST for anything else there that is not replaced.
    int openError() const { return openError_; }
    bool isOpen() const { return fd_.valid(); }
    // Bytes handed to write so far: where the next byte goes.
    std::uint64_t position() const { return position_; }
    ZipResult status() const { return status_; }

    ZipResult write(const std::uint8_t* data, std::size_t length);
    ZipResult write(const std::vector<std::uint8_t>& data) { return write(data.data(), data.size()); }
    ZipResult patch(std::uint64_t offset, const std::uint8_t* data, std::size_t length);
    // Drops every byte from offset on: the next write goes there.
    [[nodiscard]] ZipResult truncate(std::uint64_t offset);
    // Writes what is buffered, closes the file and gives it its name; a
    // failure before leaves the name as it was. Answers the first failure.
    ZipResult close();

private:
    ZipResult flush();
    ZipResult fail(ZipResult result);
    void discard();

    platform::UniqueFd fd_;
    std::optional<platform::HeldFolder> folder_;
    std::string name_;
    std::string made_;
    int openError_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t position_ = 0;
    ZipResult status_ = ZipResult::Ok;
};

} // namespace zipcontainer
