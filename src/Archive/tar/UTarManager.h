#pragma once
// The engine for tar archives: POSIX ustar and pax, and GNU tar's own format
// (long names, base-256 numbers, sparse files). It lists members into the
// entry tree and extracts files, folders, symbolic links, hard links and
// FIFOs, with modes and dates, through the shared extraction driver; sparse
// files keep their holes. Devices are listed but never made: each one is
// named in the extraction's error, and the other members are extracted. The
// gzip and bzip2 engines hand it their decompressed file when that is a tar
// archive.
//
// Hard links become hard links to the file or symbolic link an earlier
// member made in the destination (never to anything else); one chosen alone
// is a copy of the data the archive holds for its target, or a symbolic link
// to what its target points to. Set-id bits are never restored; a
// header with a bad checksum or a member cut short is an error, saying so.
// A cancelled extraction keeps the file it was writing, with its date and
// mode. A name stored twice lists as the later member, the one extraction
// leaves.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Archive/core/ArchiveBase.h"
#include "Archive/extraction/ExtractionDriver.h"
#include "Archive/tar/TarMember.h"
#include "Archive/tar/TarReader.h"
#include "Archive/core/ZipEntry.h"

class TarFileWriters;
class TarReader;

class UTarManager : public ArchiveBase {
public:
    UTarManager(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                std::string password, uint64_t fileEncoding = NoEncoding);

    void listFiles() override;
    void unArchivePath(const std::string& destination) override;
    void unArchivePath(const ZipEntry* entry, const std::string& destination) override;
    // All of them in one pass, in the archive's order.
    void unArchivePaths(const std::vector<const ZipEntry*>& entries, const std::string& destination) override;

    // Where the archive's bytes come from when they are not the file at
    // filePath() (a compressed archive decoded as it is read): a new source
    // for each listing or extraction, nothing when none can be had.
    using SourceOpener = std::function<std::unique_ptr<TarSource>()>;
    void setSourceOpener(SourceOpener opener) { sourceOpener_ = std::move(opener); }

private:
    // A member hard links may name, by its place below the destination.
    struct LinkTarget {
        uint64_t headerOffset = 0;
        uint64_t dataSize = 0;
        uint64_t size = 0;
        // What a symbolic link target points to.
        std::optional<std::string> symbolicLinkTarget;
    };
    enum class Copy { Done, WriteStopped, ReadFailed };
    // Gathered only once a hard link is met: most archives hold none, and
    // a name kept for every file would cost each of them.
    using LinkTargets = std::optional<std::unordered_map<std::string, LinkTarget>>;
    // False when the walk has to stop.
    using MemberStep = std::function<bool(TarMember&)>;

    // Every member in order, until the end, an error, a cancel or a step
    // that stops it; the errors are recorded, through the extraction's
    // driver when there is one (the walk may then run on another thread).
    void walkMembers(TarReader& reader, const MemberStep& step, ExtractionDriver* driver = nullptr);
    // The whole archive with its small files written by `writers` threads
    // beside the one reading.
    void extractWithWriters(ExtractionDriver& driver, TarReader& reader, unsigned writers);
    // Why a member without a name it can be made under is not made: it has
    // none, or one longer than the reader takes.
    static platform::Error unnamedError(const TarMember& member);
    // Why the reader stopped, as the user reads it.
    static ArchiveCause causeOf(TarReader::Status status);
    // Clears the last error and opens the archive; error 1 when it cannot.
    bool openArchive(TarReader& reader);
    void listMembers(const std::vector<TarMember>& members);
    // False when the walk has to stop.
    bool extractMember(ExtractionDriver& driver, TarReader& reader, const TarMember& member);
    // The names chosen files were written under, by the place of the member
    // holding their data: a second node of the same data becomes a hard link.
    using WrittenData = std::unordered_map<uint64_t, std::string>;
    bool extractChosen(ExtractionDriver& driver, TarReader& reader, const ExtractionDriver::Chosen& chosen,
                       WrittenData& written);
    // A FIFO is made; a device is named in the error and not made.
    void extractSpecial(ExtractionDriver& driver, const TarMember& member, ExtractionDriver::Item& item);
    // A file of the item's name holding the data of `source`.
    bool extractFile(ExtractionDriver& driver, TarReader& reader, const TarMember& source,
                     const ExtractionDriver::Item& item);
    // A plain file's bytes in one run, a sparse file's region by region
    // with holes between.
    Copy copyData(ExtractionDriver::Entry& file, TarReader& reader, const TarMember& source);
    Copy copyBytes(ExtractionDriver::Entry& file, TarReader& reader, uint64_t offset, uint64_t length);
    // Begins an entry in the driver; with writers, in the order one thread
    // would, and with its failure kept at the member's place.
    ExtractionDriver::Entry begin(ExtractionDriver& driver, const ExtractionDriver::Item& item);
    void fail(ExtractionDriver& driver, platform::Error error, bool ends = false);
    // A small file's bytes read out and handed to the writers; false when
    // the archive cannot be read on.
    bool handFile(ExtractionDriver& driver, TarReader& reader, const TarMember& source,
                  ExtractionDriver::Entry file);

    std::string decodeName(const std::string& raw, bool isUtf8) const;
    std::optional<Date> memberDate(const TarMember& member) const;
    // The name hard links use for a member: its place below the destination.
    static std::string linkKey(const std::string& name);
    // Keeps a file or symbolic link member as a target for later hard links,
    // once they are gathered.
    void addLinkTarget(LinkTargets& targets, const TarMember& member, const std::string& name) const;

    std::unique_ptr<uint8_t[]> copyBuffer_;
    size_t copyBufferSize_ = 0;
    // The devices the extraction under way did not make, named so far.
    std::string devicesNotMade_;
    SourceOpener sourceOpener_;
    // While an extraction writes with several threads: the writers, and the
    // place of the member being extracted.
    TarFileWriters* writers_ = nullptr;
    size_t memberIndex_ = 0;
};
