#pragma once
// The engine for tar archives: POSIX ustar and pax, and GNU tar's own format
// (long names, base-256 numbers). It lists members into the entry tree and
// extracts files, folders, symbolic links and hard links, with modes and
// dates, through the confined extraction writer. The gzip and bzip2 engines
// hand it their decompressed file when that is a tar archive.
//
// Hard links become copies of the earlier member's data, read from the
// archive (never links to anything outside the destination); set-id bits are
// never restored; a header with a bad checksum or a member cut short is an
// error.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Archive/ArchiveBase.h"
#include "Archive/TarMember.h"
#include "Archive/ZipEntry.h"

class ExtractionWriter;
class TarReader;

class UTarManager : public ArchiveBase {
public:
    UTarManager(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                std::string password, uint64_t fileEncoding = NoEncoding);

    void listFiles() override;
    void unArchivePath(const std::string& destination) override;
    void unArchivePath(const ZipEntry* entry, const std::string& destination) override;

    const std::string& destination() const { return destination_; }
    void setDestination(std::string destination) { destination_ = std::move(destination); }

private:
    // Where the data of a regular member lies, for the hard links to it.
    struct StoredData {
        uint64_t offset = 0;
        uint64_t size = 0;
        uint32_t mode = 0;
    };
    using StoredDataByName = std::unordered_map<std::string, StoredData>;

    // The walk over every member, listing or extracting into destination().
    void extractFile(bool isListMode);
    void listMembers(const std::vector<TarMember>& members);
    // False when the walk has to stop.
    bool extractMember(const TarMember& member, ExtractionWriter& writer, TarReader& reader,
                       StoredDataByName& stored);
    bool createFile(ExtractionWriter& writer, TarReader& reader, const std::string& name, const StoredData& data,
                    std::optional<Date> date);
    // One listed entry, a folder with everything below it, relative to `base`.
    bool unArchiveAssignDetailPath(const ZipEntry& entry, ExtractionWriter& writer, TarReader& reader,
                                   const std::string& base);

    std::string decodeName(const std::string& raw, bool isUtf8) const;
    std::optional<Date> memberDate(const TarMember& member) const;
    // The name hard links use for a member: its place below the destination.
    static std::string linkKey(const std::string& name);

    std::string destination_;
    std::vector<uint8_t> copyBuffer_;
};
