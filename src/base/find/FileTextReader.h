#pragma once
// Reads a UTF-8 text file a piece at a time, each piece ending after a
// "\n" (or at the end of the file), so that a search over the pieces finds
// what a search over the whole file would, in memory bounded by the piece
// size and the longest line. A line longer than a search can take is
// refused before it is held in memory. Nothing here throws; a failure
// leaves error() saying why, naming the file.

#include "base/find/FileInFolder.h"
#include "base/find/FindTextError.h"
#include "platform/Error.h"
#include "platform/UniqueFd.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class FileTextReader {
public:
    static constexpr size_t DefaultPieceBytes = size_t{4} << 20;

    // `maxLineUnits` is the longest line accepted, in UTF-16 units; only
    // lines longer than a piece are measured, since no piece has more units
    // than bytes.
    // The file is opened as FileInFolder::openToRead does.
    explicit FileTextReader(const FileInFolder& file, size_t pieceBytes = DefaultPieceBytes,
                            size_t maxLineUnits = 0x7fffffff);

    // The next piece, into `bytes` (its storage is reused). False at the end
    // of the file and on a failure; error() tells the two apart.
    [[nodiscard]] bool next(std::string& bytes);
    // The status of the file as opened, for a rewrite to tell whether it
    // changed since.
    const struct stat& readInfo() const { return info_; }
    const std::optional<platform::Error>& error() const { return error_; }

private:
    bool fail(FindTextError::Code code, const std::string& what, const std::string& reason);
    bool read(std::string& bytes, size_t length);
    // From the end of the piece just read, the end of its line (past the
    // "\n", or the end of the file), or nothing when the line is too long
    // or cannot be read.
    std::optional<uint64_t> endOfLongLine(std::string_view start);

    std::filesystem::path path_;
    size_t pieceBytes_;
    size_t maxLineUnits_;
    platform::UniqueFd fd_;
    struct stat info_ {};
    uint64_t offset_ = 0;
    bool ended_ = false;
    std::optional<platform::Error> error_;
};
