#pragma once
// The engine for gzip files (.gz, .gzip, .tgz), decoded with zlib. Members
// joined end to end decode as one; bytes after the last member that do not
// start another are ignored, as gzip itself does.

#include "Archive/stream/TarCompressedArchive.h"

class UGZipArchive : public TarCompressedArchive {
public:
    UGZipArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                 std::string password, uint64_t fileEncoding = NoEncoding);

protected:
    const StreamCodec& codec() const override;
    bool isTarAbbreviation(const std::string& extension) const override { return extension == "tgz"; }
    // The first member header's MTIME; 0 there means none.
    std::optional<Date> storedDate() const override;
};
