#pragma once
// The engine for bzip2 files (.bz2, .bz, .tbz, .tbz2), decoded with libbz2's
// stream interface. Streams joined end to end (as parallel compressors
// write them) decode as one; bytes after the last stream that do not start
// another are ignored, as bzip2 itself does.
//
// Also compresses and decompresses buffers in memory.

#include <cstdint>
#include <optional>
#include <vector>

#include "Archive/stream/TarCompressedArchive.h"

class Bz2Manager : public TarCompressedArchive {
public:
    Bz2Manager(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
               std::string password, uint64_t fileEncoding = NoEncoding);

    // One bzip2 stream (block size 9); nothing for empty input or a failure.
    static std::optional<std::vector<uint8_t>> zipDataToData(const std::vector<uint8_t>& data);
    // The decoded bytes when they fit in destLength; nothing for empty input,
    // corrupt data or a larger result.
    static std::optional<std::vector<uint8_t>> unzipDataToData(const std::vector<uint8_t>& data,
                                                               uint32_t destLength);

protected:
    const StreamCodec& codec() const override;
    bool isTarAbbreviation(const std::string& extension) const override
    {
        return extension == "tbz" || extension == "tbz2";
    }
};
