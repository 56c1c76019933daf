#pragma once
// The 7z engine: lists a 7z archive into the entry tree and extracts the
// whole archive, one file, or one folder with everything below it, through
// the 7z drivers and the extraction driver.
//
// Listed nodes keep the entry's index in the archive (file_pos.num_of_file),
// so an entry is found again whatever encoding its name was shown in. A
// chosen folder is extracted in one pass over the archive. The engine never
// asks for a password: encrypted 7z archives are not readable.

#include <string>

#include "Archive/7Z/Archive7Z.h"
#include "Archive/core/ArchiveBase.h"

class U7ZArchive : public ArchiveBase {
public:
    U7ZArchive(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
               std::string password, uint64_t fileEncoding = NoEncoding);

    void listFiles() override;
    void unArchivePath(const std::string& destination) override;
    void unArchivePath(const ZipEntry* entry, const std::string& destination) override;

    // Points both driver records at this engine.
    void initParameter();

    // The driver callbacks: one listed entry becomes a node; a written chunk
    // is a chance to stop. Both answer 1 on a cancelled thread.
    static int archive7ZListEntryCallback(Archive7ZListParameter* parameter);
    static int archive7ZProgressCallback(Archive7ZProgressParameter* parameter);

private:
    // The engine's error for a failed driver call.
    void setDriverError(const SevenZipError& error, bool listing);
    void setExtractionError(int result, const SevenZipError& error);
    // The node's subtree (or the node itself), named relative to the node's
    // folder: folders are made at once, files gathered by archive index.
    void extractSubtree(const ZipEntry& entry, const std::string& destination);

    Archive7ZListParameter listParameter_;
    Archive7ZProgressParameter progressParameter_;
};
