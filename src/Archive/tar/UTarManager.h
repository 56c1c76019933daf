#pragma once
// The engine for tar archives: POSIX ustar and pax, and GNU tar's own format
// (long names, base-256 numbers, sparse files). It lists members into the
// entry tree and extracts files, folders, symbolic links and hard links,
// with modes and dates, through the shared extraction driver; sparse files
// keep their holes. The gzip and bzip2 engines
// hand it their decompressed file when that is a tar archive.
//
// Hard links become copies of the earlier member's data, read from the
// archive (never links to anything outside the destination); set-id bits are
// never restored; a header with a bad checksum or a member cut short is an
// error. A cancelled extraction keeps the file it was writing, with its date
// and mode.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Archive/core/ArchiveBase.h"
#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/tar/TarMember.h"
#include "Archive/core/ZipEntry.h"

class TarReader;

class UTarManager : public ArchiveBase {
public:
    UTarManager(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                std::string password, uint64_t fileEncoding = NoEncoding);

    void listFiles() override;
    void unArchivePath(const std::string& destination) override;
    void unArchivePath(const ZipEntry* entry, const std::string& destination) override;

private:
    // A member hard links may name, by its place below the destination.
    struct LinkTarget {
        uint64_t headerOffset = 0;
        uint64_t dataSize = 0;
        uint64_t size = 0;
    };
    enum class Copy { Done, WriteStopped, ReadFailed };
    // Gathered only once a hard link is met: most archives hold none, and
    // a name kept for every file would cost each of them.
    using LinkTargets = std::optional<std::unordered_map<std::string, LinkTarget>>;
    // False when the walk has to stop.
    using MemberStep = std::function<bool(TarMember&)>;

    // Every member in order, until the end, an error, a cancel or a step
    // that stops it; the errors are recorded.
    void walkMembers(TarReader& reader, const MemberStep& step);
    // Clears the last error and opens the archive; error 1 when it cannot.
    bool openArchive(TarReader& reader);
    void listMembers(const std::vector<TarMember>& members);
    // False when the walk has to stop.
    bool extractMember(ExtractionDriver& driver, TarReader& reader, const TarMember& member, LinkTargets& targets);
    bool extractChosen(ExtractionDriver& driver, TarReader& reader, const ExtractionDriver::Chosen& chosen);
    // Gives the folders at and below a chosen node (`name` below the
    // destination) the modes their members hold; folders the tree made on
    // the way have none.
    void giveFolderModes(ExtractionDriver& driver, TarReader& reader, const ZipEntry& node, const std::string& name);
    // A file of the item's name holding the data of `source`.
    bool extractFile(ExtractionDriver& driver, TarReader& reader, const TarMember& source,
                     const ExtractionDriver::Item& item);
    // A plain file's bytes in one run, a sparse file's region by region
    // with holes between.
    Copy copyData(ExtractionDriver::Entry& file, TarReader& reader, const TarMember& source);
    Copy copyBytes(ExtractionDriver::Entry& file, TarReader& reader, uint64_t offset, uint64_t length);

    std::string decodeName(const std::string& raw, bool isUtf8) const;
    std::optional<Date> memberDate(const TarMember& member) const;
    // The name hard links use for a member: its place below the destination.
    static std::string linkKey(const std::string& name);
    // Keeps a file member as a target for later hard links, once they are gathered.
    void addLinkTarget(LinkTargets& targets, const TarMember& member, const std::string& name) const;
    // The hard link targets of the members before the one at `headerOffset`
    // (which is the first hard link), read again from the archive.
    LinkTargets linkTargetsBefore(uint64_t headerOffset) const;

    std::vector<uint8_t> copyBuffer_;
};
