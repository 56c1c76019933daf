/*
 * Lists and extracts tar archives through TarReader. listFiles walks every member, feeding names
 * that are not marked UTF-8 to charset detection, then builds the ZipEntry tree in listMembers,
 * where hard links resolve to earlier files or symbolic links. A full extraction walks the members
 * and writes each through an ExtractionDriver, either on this thread or, when TarFileWriters gets
 * workers, handing small plain files to them with `writers_` and `memberIndex_` set for the length
 * of the run. A chosen extraction goes back to each node's header offset with memberAt, in archive
 * order. openArchive must succeed before any walk.
 */
#include "Archive/tar/UTarManager.h"

#include <algorithm>

#include "confined/ExtractionWriter.h"
#include "Archive/tar/TarFileWriters.h"
#include "Archive/tar/TarReader.h"
#include "base/core/BasicBundle.h"
#include "base/text/StringUtil.h"
#include "platform/PathString.h"
#include "platform/WorkerCount.h"

namespace {

// The most read and written in one step when copying a member's data.
constexpr size_t CopyBufferSize = 1024 * 1024;
// The copy buffer grows from this, doubling, as larger members come.
constexpr size_t SmallestCopyBuffer = 64 * 1024;
// Names collected for charset detection: enough to decide, little to hold.
constexpr size_t DetectionBytes = 1024 * 1024;

// Folders get their dates only when the engine keeps dates; a cancelled
// extraction keeps the file it was writing.
constexpr ExtractionDriver::Rules ExtractionRules {false, true, true};

struct StatusCause {
    TarReader::Status status;
    ArchiveCause cause;
};

// Member and End are not listed: causeOf answers BadHeader for them.
constexpr StatusCause StatusCauses[] = {
    {TarReader::Status::Truncated, ArchiveCause::Truncated},
    {TarReader::Status::BadChecksum, ArchiveCause::BadChecksum},
    {TarReader::Status::NotTar, ArchiveCause::NotThisKind},
    {TarReader::Status::Corrupt, ArchiveCause::BadHeader},
};

// "%@" in a localized text, replaced.
std::string filledIn(const std::string& text, const std::string& subject)
{
    // Only the first "%@" is replaced.
    std::string filled = basicLocalizedString(text);
    if (const size_t at = filled.find("%@"); at != std::string::npos)
        filled.replace(at, 2, subject);
    return filled;
}

} // namespace

// For an over-long name, the limit is given in KiB: 64 * 1024 / 1024 makes "longer than 64 KiB".
platform::Error UTarManager::unnamedError(const TarMember& member)
{
    if (!member.nameOverLimit)
        return archiveUnnamedEntryError(member.ordinal);
    const std::string place = std::to_string(member.ordinal);
    const std::string limit = std::to_string(TarReader::MaxLongName / 1024);
    return archiveErrorWithCause(archiveIssuesError(),
                                 filledIn("entry %@: its name is longer than " + limit + " KiB", place));
}

ArchiveCause UTarManager::causeOf(TarReader::Status status)
{
    for (const StatusCause& known : StatusCauses)
        if (known.status == status)
            return known.cause;
    return ArchiveCause::BadHeader;
}

UTarManager::UTarManager(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                         std::string password, uint64_t fileEncoding)
    : ArchiveBase(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password), fileEncoding)
{
    setRelativeDate(dateFor1970());
}

// Walks until End, a failing status, a cancel or a step answering false. With a driver, a failure
// goes through fail() as one that ends the walk; without one (the listing), it becomes the
// archive's error. Members before the failure have already reached the step.
void UTarManager::walkMembers(TarReader& reader, const MemberStep& step, ExtractionDriver* driver)
{
    for (;;) {
        if (driver && driver->isCancelled())
            return;
        if (!driver && isCurrentThreadCancelled()) {
            errorCancelOpertion();
            return;
        }
        // Each member is fresh and passed by reference, so the step may move it away.
        TarMember member;
        const TarReader::Status status = reader.next(member);
        if (status == TarReader::Status::End)
            return;
        if (status != TarReader::Status::Member) {
            if (driver)
                fail(*driver, archiveIssuesError(causeOf(status)), true);
            else
                errorArchive(causeOf(status));
            return;
        }
        if (!step(member))
            return;
    }
}

void UTarManager::listFiles()
{
    TarReader reader;
    if (!openArchive(reader))
        return;
    std::vector<TarMember> members;
    walkMembers(reader, [&](TarMember& member) {
        const std::vector<uint8_t>* collected = encodingData();
        // Names are added while fewer than DetectionBytes are collected, so the last name added
        // may carry the total past that.
        if (!member.isUtf8Name && collected && collected->size() <= DetectionBytes)
            appendDataToEncodingData(reinterpret_cast<const uint8_t*>(member.name.data()), member.name.size());
        // The listing needs a sparse file's sizes, not its map.
        member.sparseRegions.reset();
        members.push_back(std::move(member));
        return true;
    });
    // The members read before an error or a cancel are listed all the same.
    convertDetectorEncoding();
    listMembers(members);
}

void UTarManager::listMembers(const std::vector<TarMember>& members)
{
    // Left empty until the first hard link; then every earlier member is added at once, and each
    // later one as it comes, so archives without hard links build no map.
    LinkTargets targets;
    // A member that cannot be named is left out, and the first one is the
    // listing's error unless the walk failed.
    std::optional<platform::Error> unnamed;
    for (size_t index = 0; index < members.size(); ++index) {
        const TarMember& member = members[index];
        // An over-long name gives an empty name and counts as unnamed.
        std::string name = member.nameOverLimit ? std::string() : decodeName(member.name, member.isUtf8Name);
        if (name.empty()) {
            if (!unnamed)
                unnamed = unnamedError(member);
            continue;
        }
        const std::optional<Date> date = memberDate(member);
        std::shared_ptr<ZipEntry> entry;
        switch (member.kind) {
        case TarMember::Kind::File:
            addLinkTarget(targets, member, name);
            // file_pos keeps the header offset, so extraction reads the member again with
            // memberAt; compressedSize is the bytes held, less than the size for a sparse file.
            entry = std::make_shared<ZipEntry>(ZipEntry::Record {.path = name,
                                                                 .file_pos = {member.headerOffset, member.size},
                                                                 .compressedSize = member.dataSize,
                                                                 .uncompressedSize = member.size,
                                                                 .date = date});
            break;
        case TarMember::Kind::Folder:
            // "./" stands for the destination itself.
            if (!ExtractionWriter::confinedPath(name))
                continue;
            // Folder paths always end in '/' in the tree.
            if (!name.ends_with('/'))
                name += '/';
            entry = std::make_shared<ZipEntry>(ZipEntry::Record {
                .path = name, .file_pos = {member.headerOffset, 0}, .date = date, .isLeaf = false});
            break;
        case TarMember::Kind::SymbolicLink:
            addLinkTarget(targets, member, name);
            entry = std::make_shared<ZipEntry>(
                ZipEntry::Record {.path = name,
                                  .file_pos = {member.headerOffset, 0},
                                  .aliasTargetPath = decodeName(member.linkName, member.isUtf8LinkName),
                                  .date = date});
            break;
        case TarMember::Kind::Fifo:
        case TarMember::Kind::Device:
            entry = std::make_shared<ZipEntry>(
                ZipEntry::Record {.path = name, .file_pos = {member.headerOffset, 0}, .date = date});
            break;
        case TarMember::Kind::HardLink: {
            if (!targets) {
                targets.emplace();
                for (size_t before = 0; before < index; ++before)
                    addLinkTarget(targets, members[before],
                                  decodeName(members[before].name, members[before].isUtf8Name));
            }
            const std::string targetName = decodeName(member.linkName, member.isUtf8LinkName);
            // A refused target is never looked up, so the link is listed unresolved.
            const auto target = ExtractionWriter::hardLinkTargetRefusal(targetName)
                                    ? targets->end()
                                    : targets->find(linkKey(targetName));
            if (target == targets->end()) {
                // Listed all the same: its extraction says why it fails.
                entry = std::make_shared<ZipEntry>(
                    ZipEntry::Record {.path = name, .file_pos = {member.headerOffset, 0}, .date = date});
                break;
            }
            // The target's record is copied, and the link takes it under its own name: a later
            // link to this link resolves to the same data, so chains end at the first file.
            const LinkTarget data = target->second;
            (*targets)[linkKey(name)] = data;
            if (data.symbolicLinkTarget) {
                // A link to a symbolic link is that link again.
                entry = std::make_shared<ZipEntry>(ZipEntry::Record {.path = name,
                                                                     .file_pos = {data.headerOffset, 0},
                                                                     .aliasTargetPath = data.symbolicLinkTarget,
                                                                     .date = date});
                break;
            }
            // The node stands for the target's data.
            entry = std::make_shared<ZipEntry>(ZipEntry::Record {.path = name,
                                                                 .file_pos = {data.headerOffset, data.size},
                                                                 .compressedSize = data.dataSize,
                                                                 .uncompressedSize = data.size,
                                                                 .date = date});
            break;
        }
        }
        // A name stored twice (incremental archives) is extracted from its
        // last member: the listing shows that one.
        entry->addToRootEntryReplacing(*rootEntry());
    }
    // An error of the walk itself comes first; an unnamed member is the error only when there was
    // none.
    if (unnamed && !archiveError())
        setError(unnamed);
}

// Clears the last error and the progress size first. With `sourceOpener_` set, its source replaces
// the file path; a null source counts as a failure to open.
bool UTarManager::openArchive(TarReader& reader)
{
    setError(std::nullopt);
    setProgressSize(0);
    if (!sourceOpener_) {
        if (reader.open(filePath()))
            return true;
    } else if (auto source = sourceOpener_()) {
        reader.open(std::move(source));
        return true;
    }
    errorFailedOpenFile();
    return false;
}

void UTarManager::unArchivePath(const std::string& destination)
{
    // Devices refused earlier are forgotten, so the error names only this extraction's.
    devicesNotMade_.clear();
    TarReader reader;
    if (!openArchive(reader))
        return;
    ExtractionDriver driver(*this, destination, ExtractionRules);
    // Zero writers means the walk extracts everything on this thread.
    if (const unsigned writers = TarFileWriters::writersFor(platform::workerCount()); writers > 0)
        extractWithWriters(driver, reader, writers);
    else
        walkMembers(
            reader, [&](TarMember& member) { return extractMember(driver, reader, member) && !driver.isStopped(); },
            &driver);
    driver.finish();
}

// `files` lives only in this call, so `writers_` points at it just while run() executes.
// `memberIndex_` counts members in walk order and tags every failure and handed file, so the pool
// can order them.
void UTarManager::extractWithWriters(ExtractionDriver& driver, TarReader& reader, unsigned writers)
{
    TarFileWriters files(driver);
    writers_ = &files;
    memberIndex_ = 0;
    const std::optional<platform::Error> failed = files.run(writers, [&] {
        walkMembers(
            reader,
            [&](TarMember& member) {
                const bool goesOn = extractMember(driver, reader, member) && !driver.isStopped();
                // Counted after every member, failed or not, so the index matches the walk.
                ++memberIndex_;
                return goesOn;
            },
            &driver);
    });
    writers_ = nullptr;
    // The driver left each failure as it happened; the writers know the one
    // a single thread would have met last.
    if (failed)
        setError(failed);
    if (isCurrentThreadCancelled())
        errorCancelOpertion();
}

void UTarManager::unArchivePath(const ZipEntry* entry, const std::string& destination)
{
    if (!entry) {
        unArchivePath(destination);
        return;
    }
    unArchivePaths({entry}, destination);
}

void UTarManager::unArchivePaths(const std::vector<const ZipEntry*>& entries, const std::string& destination)
{
    devicesNotMade_.clear();
    TarReader reader;
    if (!openArchive(reader))
        return;
    ExtractionDriver driver(*this, destination, ExtractionRules);
    WrittenData written;
    // In the archive's order, so the reading only goes forward: a compressed
    // archive is then decoded once, up to the last member chosen.
    std::vector<ExtractionDriver::Chosen> wanted;
    for (const ZipEntry* entry : entries) {
        if (!entry)
            continue;
        std::vector<ExtractionDriver::Chosen> chosen = driver.choose(*entry);
        wanted.insert(wanted.end(), std::make_move_iterator(chosen.begin()), std::make_move_iterator(chosen.end()));
    }
    // Hard-link nodes share their target's offset; the stable sort keeps choose() order among
    // them, so the first gets the data and the others become links to it.
    std::stable_sort(wanted.begin(), wanted.end(), [](const auto& one, const auto& other) {
        return one.entry->getFilePos().pos_in_zip_directory < other.entry->getFilePos().pos_in_zip_directory;
    });
    for (const ExtractionDriver::Chosen& chosen : wanted)
        if (driver.shouldStop() || !extractChosen(driver, reader, chosen, written))
            break;
    driver.finish();
}

bool UTarManager::extractMember(ExtractionDriver& driver, TarReader& reader, const TarMember& member)
{
    // Returning false ends the walk; an unnamed member is reported without ending it.
    ExtractionDriver::Item item;
    item.name = member.nameOverLimit ? std::string() : decodeName(member.name, member.isUtf8Name);
    if (item.name.empty()) {
        // Said, and the others extracted all the same.
        fail(driver, unnamedError(member));
        return true;
    }
    item.date = memberDate(member);
    item.mode = member.mode;
    switch (member.kind) {
    case TarMember::Kind::File:
        return extractFile(driver, reader, member, item);
    case TarMember::Kind::Folder:
        // "./" stands for the destination itself.
        if (!ExtractionWriter::confinedPath(item.name))
            return true;
        item.kind = ExtractionDriver::Kind::Folder;
        (void)begin(driver, item);
        return true;
    case TarMember::Kind::SymbolicLink:
    case TarMember::Kind::HardLink:
        // A hard link shares the file an earlier member made: a thousand
        // links to a large file take its room once.
        item.kind = member.kind == TarMember::Kind::SymbolicLink ? ExtractionDriver::Kind::SymbolicLink
                                                                 : ExtractionDriver::Kind::HardLink;
        // Links take no mode of their own.
        item.mode.reset();
        item.linkTarget = decodeName(member.linkName, member.isUtf8LinkName);
        (void)begin(driver, item);
        return true;
    case TarMember::Kind::Fifo:
    case TarMember::Kind::Device:
        extractSpecial(driver, member, item);
        return true;
    }
    return true;
}

// A FIFO is made like any entry. Devices are always refused: after "a" and then "b", the second
// error names "a, b".
void UTarManager::extractSpecial(ExtractionDriver& driver, const TarMember& member, ExtractionDriver::Item& item)
{
    if (member.kind == TarMember::Kind::Fifo) {
        item.kind = ExtractionDriver::Kind::Fifo;
        item.mode = member.mode;
        (void)begin(driver, item);
        return;
    }
    // Making one takes privileges, and one from an archive could open any
    // disk of this machine: each is named with those before it, so the last
    // error names them all.
    devicesNotMade_ += (devicesNotMade_.empty() ? "" : ", ") + item.name;
    fail(driver, ExtractionWriter::failedToCreateFile(devicesNotMade_, "devices are never extracted"));
}

bool UTarManager::extractChosen(ExtractionDriver& driver, TarReader& reader, const ExtractionDriver::Chosen& chosen,
                                WrittenData& written)
{
    ExtractionDriver::Item item;
    item.name = chosen.name;
    item.date = chosen.entry->date();
    // A folder node is made only when its header still reads as a folder, taking that header's
    // mode; otherwise nothing is made and the extraction goes on.
    if (!chosen.entry->isLeaf()) {
        TarMember member;
        if (reader.memberAt(chosen.entry->getFilePos().pos_in_zip_directory, member) == TarReader::Status::Member &&
            member.kind == TarMember::Kind::Folder) {
            item.kind = ExtractionDriver::Kind::Folder;
            item.mode = member.mode;
            (void)driver.begin(item);
        }
        return true;
    }
    // Hard links to symbolic links carry aliasTargetPath too, so they are made as symbolic links.
    if (const auto& target = chosen.entry->aliasTargetPath()) {
        item.kind = ExtractionDriver::Kind::SymbolicLink;
        item.linkTarget = *target;
        (void)driver.begin(item);
        return true;
    }
    // A hard link's node stands for its target: the copy takes the target's
    // data and mode, unless that data is already out under another name.
    const uint64_t place = chosen.entry->getFilePos().pos_in_zip_directory;
    // `written` maps a header offset to the name its data was first written under; another node of
    // that offset becomes a hard link to it.
    if (const auto out = written.find(place); out != written.end()) {
        item.kind = ExtractionDriver::Kind::HardLink;
        item.linkTarget = out->second;
        (void)driver.begin(item);
        return true;
    }
    TarMember source;
    // A header that no longer reads ends the whole extraction with its cause.
    if (const auto status = reader.memberAt(place, source); status != TarReader::Status::Member) {
        driver.failArchive(causeOf(status));
        return false;
    }
    if (source.kind == TarMember::Kind::HardLink) {
        // Listed although its target is no earlier member: the writer says why.
        item.kind = ExtractionDriver::Kind::HardLink;
        item.linkTarget = decodeName(source.linkName, source.isUtf8LinkName);
        (void)driver.begin(item);
        return true;
    }
    if (source.kind == TarMember::Kind::Fifo || source.kind == TarMember::Kind::Device) {
        extractSpecial(driver, source, item);
        return true;
    }
    item.mode = source.mode;
    const bool goesOn = extractFile(driver, reader, source, item);
    // Recorded whenever the extraction was not cancelled, whatever the copy returned.
    if (!driver.isCancelled())
        written.emplace(place, chosen.name);
    return goesOn;
}

bool UTarManager::extractFile(ExtractionDriver& driver, TarReader& reader, const TarMember& source,
                              const ExtractionDriver::Item& fileItem)
{
    ExtractionDriver::Item item = fileItem;
    item.kind = ExtractionDriver::Kind::File;
    item.size = source.size;
    ExtractionDriver::Entry file = begin(driver, item);
    // No data is wanted, for instance when the driver does not write this entry: nothing is read.
    if (!file.wantsData())
        return true;
    // Small plain files go to the pool whole; sparse or larger ones are copied here on the walk's
    // thread.
    if (writers_ && !source.sparseRegions && source.dataSize <= TarFileWriters::HandedBytes)
        return handFile(driver, reader, source, std::move(file));
    const Copy copied = copyData(file, reader, source);
    file.end(copied == Copy::Done);
    // With writers, the file's error is filed under this member's index, keeping failures in walk
    // order.
    if (writers_ && file.error())
        writers_->fail(memberIndex_, *file.error(), false);
    switch (copied) {
    case Copy::Done:
        return true;
    case Copy::WriteStopped:
        // A failed write is recorded and the walk goes on; a cancelled
        // extraction keeps what it wrote so far and stops.
        return !driver.shouldStop();
    case Copy::ReadFailed:
        fail(driver, archiveIssuesError(ArchiveCause::Truncated), true);
        return false;
    }
    return true;
}

bool UTarManager::handFile(ExtractionDriver& driver, TarReader& reader, const TarMember& source,
                           ExtractionDriver::Entry file)
{
    // At most HandedBytes, since only such members come here; a short read is a Truncated archive
    // and ends the walk.
    std::vector<uint8_t> bytes(static_cast<size_t>(source.dataSize));
    const auto got = reader.readAt(source.dataOffset, bytes.data(), bytes.size());
    if (!got || *got != bytes.size()) {
        file.end(false);
        fail(driver, archiveIssuesError(ArchiveCause::Truncated), true);
        return false;
    }
    // The entry and its bytes move to the pool, which writes and ends the file.
    writers_->hand(memberIndex_, std::move(file), std::move(bytes));
    return true;
}

ExtractionDriver::Entry UTarManager::begin(ExtractionDriver& driver, const ExtractionDriver::Item& item)
{
    // Without writers, the driver alone begins the entry.
    if (!writers_)
        return driver.begin(item);
    // A hard link shares its target's file, which has to be written first;
    // what becomes of a handed file decides what a later entry of its name,
    // or below it, meets.
    if (item.kind == ExtractionDriver::Kind::HardLink || driver.isBegunHere(item.name))
        writers_->drain();
    ExtractionDriver::Entry entry = driver.begin(item);
    // Errors from beginning an entry are filed with the pool so they keep their place in walk
    // order.
    if (entry.error())
        writers_->fail(memberIndex_, *entry.error(), false);
    return entry;
}

// `ends` tells the pool that this failure ended the walk.
void UTarManager::fail(ExtractionDriver& driver, platform::Error error, bool ends)
{
    if (writers_)
        writers_->fail(memberIndex_, error, ends);
    driver.fail(std::move(error));
}

// The regions come in file order, so each offset is at least `written`. Example: size 100 with
// regions {10,5},{50,20}: skip 10, copy 5 from dataOffset, skip 35, copy 20 from dataOffset + 5,
// skip the last 30.
UTarManager::Copy UTarManager::copyData(ExtractionDriver::Entry& file, TarReader& reader, const TarMember& source)
{
    if (!source.sparseRegions)
        return copyBytes(file, reader, source.dataOffset, source.dataSize);
    // The regions' bytes lie one after another in the archive; the gaps
    // between them in the file are holes.
    uint64_t written = 0;
    uint64_t held = 0;
    for (const TarSparseRegion& region : *source.sparseRegions) {
        if (!file.skip(region.offset - written))
            return Copy::WriteStopped;
        if (const Copy copied = copyBytes(file, reader, source.dataOffset + held, region.size); copied != Copy::Done)
            return copied;
        held += region.size;
        written = region.offset + region.size;
    }
    return file.skip(source.size - written) ? Copy::Done : Copy::WriteStopped;
}

UTarManager::Copy UTarManager::copyBytes(ExtractionDriver::Entry& file, TarReader& reader, uint64_t offset,
                                         uint64_t length)
{
    // Left unset, and no larger than the members need: an archive of small
    // files never maps a megabyte for them.
    if (const size_t needed = static_cast<size_t>(std::min<uint64_t>(CopyBufferSize, length));
        copyBufferSize_ < needed) {
        // Growth example: a 10 KiB member makes 64 KiB; a 200 KiB one makes max(200, 128, 64) =
        // 200 KiB; a 300 KiB one then makes 400 KiB, capped at 1 MiB. The old buffer's contents
        // are dropped.
        copyBufferSize_ = std::min(CopyBufferSize, std::max({needed, 2 * copyBufferSize_, SmallestCopyBuffer}));
        copyBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(copyBufferSize_);
    }
    for (uint64_t done = 0; done < length;) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(copyBufferSize_, length - done));
        const auto got = reader.readAt(offset + done, copyBuffer_.get(), wanted);
        // A short read means the data ends early: ReadFailed, reported as Truncated.
        if (!got || *got != wanted)
            return Copy::ReadFailed;
        if (!file.write(copyBuffer_.get(), wanted))
            return Copy::WriteStopped;
        done += wanted;
    }
    return Copy::Done;
}

std::string UTarManager::decodeName(const std::string& raw, bool isUtf8) const
{
    if (raw.empty())
        return std::string();
    // The UTF-8 flag is taken only when the bytes are already valid UTF-8; otherwise
    // charToNSString converts them. Empty stays empty, which callers treat as unnamed.
    if (isUtf8 && StringUtil::toValidUtf8(raw) == raw)
        return raw;
    return charToNSString(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

std::optional<UTarManager::Date> UTarManager::memberDate(const TarMember& member) const
{
    // Counted from relativeDate's 1970, as the reader reads them.
    return member.mtime;
}

// Names that confinedPath accepts are keyed by its result, others by themselves; a link and its
// target match when they reach the same key.
std::string UTarManager::linkKey(const std::string& name)
{
    return ExtractionWriter::confinedPath(name).value_or(name);
}

// Nothing is added before the map exists. Only files (header offset and sizes) and symbolic links
// (their target) are added, so a hard link to a folder, FIFO or device stays unresolved.
void UTarManager::addLinkTarget(LinkTargets& targets, const TarMember& member, const std::string& name) const
{
    if (!targets || name.empty())
        return;
    if (member.kind == TarMember::Kind::File)
        (*targets)[linkKey(name)] = {member.headerOffset, member.dataSize, member.size, std::nullopt};
    else if (member.kind == TarMember::Kind::SymbolicLink)
        (*targets)[linkKey(name)] = {member.headerOffset, 0, 0, decodeName(member.linkName, member.isUtf8LinkName)};
}
