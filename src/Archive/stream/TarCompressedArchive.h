#pragma once
// What the gzip and bzip2 engines share: the archive is decompressed once
// per engine into a temporary file. When the archive's name says it holds a
// tar archive (a.tar.gz, a.tgz, a.tbz2...) an inner tar engine lists and
// extracts that file; otherwise the file is the archive's only entry and
// extraction copies it out under a name that takes nothing's place, dated
// as the stream's header says or, when it says nothing, as the archive file.
//
// A stream that is corrupt or cut short is an error, never a shorter result;
// streams joined end to end decode whole; the decompression stops with an
// error before it would leave its disk with less than a margin free.

#include <memory>
#include <string>

#include "Archive/core/ArchiveBase.h"
#include "Archive/tar/UTarManager.h"

class TarCompressedInput;
class TarTemporaryFile;
struct StreamCodec;

class TarCompressedArchive : public ArchiveBase {
public:
    static constexpr uint64_t DefaultFreeSpaceMargin = 64 * 1024 * 1024;

    TarCompressedArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                         std::string password, uint64_t fileEncoding);
    // Removes the temporary file with its folder.
    ~TarCompressedArchive() override;

    void listFiles() override;
    void unArchivePath(const std::string& destination) override;
    void unArchivePath(const ZipEntry* entry, const std::string& destination) override;
    bool isProgressListFiles() const override { return true; }
    void setActionDelegate(IActionProgress* delegate) override;
    void setFileEncoding(uint64_t encoding) override;
    void setIsArchiveFileTime(bool value) override;
    // The engine's own error, else the inner tar engine's.
    std::optional<platform::Error> archiveError() const override;

    // Decompresses the archive unless that was done already.
    bool generateTempFile();
    // Whether the temporary file is a tar archive (by its name).
    bool isTar() const;
    void unArchiveNoTarFormat(const std::string& destination);
    void removeTempFile();
    const std::string& tempFile() const { return tempFile_; }
    UTarManager* tarManager() const { return tarManager_.get(); }
    // The free space the decompression leaves on the temporary file's disk.
    void setFreeSpaceMargin(uint64_t bytes) { freeSpaceMargin_ = bytes; }

protected:
    // The format the archive's streams are in.
    virtual const StreamCodec& codec() const = 0;
    // Whether an archive extension (lower-cased) is short for "<name>.tar".
    virtual bool isTarAbbreviation(const std::string& extension) const = 0;
    // The modification date the first stream's header keeps for the file it
    // holds; nothing when the format keeps none or the header says none.
    virtual std::optional<Date> storedDate() const { return std::nullopt; }

private:
    // The date of the archive's only entry, listed and extracted alike.
    std::optional<Date> singleFileDate() const;
    // Decodes every stream of the archive into the output; on failure sets
    // the error and answers false.
    [[nodiscard]] bool decompress(TarCompressedInput& input, TarTemporaryFile& output);
    // Writes decoded bytes, reporting progress by compressed position.
    [[nodiscard]] bool emit(TarTemporaryFile& output, const uint8_t* data, size_t length,
                            uint64_t compressedPosition);
    std::string temporaryName() const;
    void makeTarManager();

    std::string tempFile_;
    std::unique_ptr<UTarManager> tarManager_;
    uint64_t freeSpaceMargin_ = DefaultFreeSpaceMargin;
};
