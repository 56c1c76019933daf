#pragma once
// What the gzip and bzip2 engines share. When the archive's name says it
// holds a tar archive (a.tar.gz, a.tgz, a.tbz2...) an inner tar engine
// lists and extracts it, reading the stream as it is decoded on a thread
// of its own: nothing decoded is kept, on disk or in memory, beyond a few
// chunks. Otherwise the decoded stream is the archive's only entry:
// listing decodes it to learn its size, extraction decodes it straight into
// a file under a name that takes nothing's place, dated as the stream's
// header says or, when it says nothing, as the archive file.
//
// A stream that is corrupt or cut short is an error, never a shorter
// result, and its cause is the error reported, whatever the tar engine made
// of the bytes before it; streams joined end to end decode whole.

#include <memory>
#include <string>

#include "Archive/core/ArchiveBase.h"
#include "Archive/stream/CompressedStream.h"
#include "Archive/stream/TarStreamSource.h"
#include "Archive/tar/UTarManager.h"

struct StreamCodec;

class TarCompressedArchive : public ArchiveBase {
public:
    TarCompressedArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                         std::string password, uint64_t fileEncoding);

    void listFiles() override;
    void unArchivePath(const std::string& destination) override;
    void unArchivePath(const ZipEntry* entry, const std::string& destination) override;
    // A tar's chosen entries come out of one decoding of the stream.
    void unArchivePaths(const std::vector<const ZipEntry*>& entries, const std::string& destination) override;
    bool isProgressListFiles() const override { return true; }
    void setActionDelegate(IActionProgress* delegate) override;
    void setFileEncoding(uint64_t encoding) override;
    void setIsArchiveFileTime(bool value) override;
    // The engine's own error, else the inner tar engine's.
    std::optional<platform::Error> archiveError() const override;

    // Whether the stream holds a tar archive (by the archive's name).
    bool isTar() const;
    UTarManager* tarManager() const { return tarManager_.get(); }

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
    // The name of what the stream holds: the archive's without its extension.
    std::string decodedName() const;
    // Runs a listing or an extraction of the inner tar engine over the
    // decoded stream; a listing reports progress by compressed position.
    void runTar(const std::function<void()>& run, bool reportsPositions);
    void listSingleFile();
    void extractSingleFile(const std::string& destination);
    // Why decoding stopped, as the user reads it.
    void setStreamError(CompressedStream::Failure failure);
    // Decoded bytes, reported in batches by compressed position.
    void reportPosition(uint64_t decodedBytes, uint64_t compressedPosition);
    void makeTarManager();

    std::unique_ptr<UTarManager> tarManager_;
    // How the inner engine's last reading of the stream ended.
    TarStreamSource::Report streamReport_;
};
