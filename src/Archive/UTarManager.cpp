/*
 * Lists and extracts tar archives through `TarReader`, writing through `ExtractionWriter`. One
 * walk serves both jobs: listing collects members and their raw names, decodes them after charset
 * detection and builds entries that remember each member's data offset and size; extraction writes
 * each member as it comes. Hard links are resolved through a map from each earlier member's
 * confined name to its data offset, size and mode, so a link only finds a member read before it.
 * Extracting a subtree reopens the archive and copies data from the offsets stored in the entries.
 */
#include "Archive/UTarManager.h"

#include "Archive/ExtractionWriter.h"
#include "Archive/TarReader.h"
#include "base/FileUtil.h"
#include "base/StringUtil.h"

namespace {

// The buffer is kept in `copyBuffer_` and reused for every file.
constexpr size_t CopyBufferSize = 1024 * 1024;
// Names collected for charset detection: enough to decide, little to hold.
constexpr size_t DetectionBytes = 1024 * 1024;

// The mode a member gets when its header cannot be read again.
constexpr uint32_t DefaultFileMode = 0644;

} // namespace

UTarManager::UTarManager(std::string filePath, std::shared_ptr<ZipEntry> rootEntry, IActionProgress* actionDelegate,
                         std::string password, uint64_t fileEncoding)
    : ArchiveBase(std::move(filePath), std::move(rootEntry), actionDelegate, std::move(password), fileEncoding)
{
    // Member times count seconds from 1970, added to this date in `memberDate`.
    setRelativeDate(dateFor1970());
}

void UTarManager::listFiles()
{
    setError(std::nullopt);
    extractFile(true);
}

void UTarManager::unArchivePath(const std::string& destination)
{
    setError(std::nullopt);
    setProgressSize(0);
    // Stored because `extractFile` reads the destination from the member.
    destination_ = destination;
    extractFile(false);
}

void UTarManager::unArchivePath(const ZipEntry* entry, const std::string& destination)
{
    if (!entry) {
        unArchivePath(destination);
        return;
    }
    setError(std::nullopt);
    setProgressSize(0);
    destination_ = destination;
    TarReader reader;
    if (!reader.open(filePath())) {
        errorFailedOpenFile();
        return;
    }
    ExtractionWriter writer(destination_);
    unArchiveAssignDetailPath(*entry, writer, reader, FileUtil::getFileDirectory(entry->path()));
    if (auto failed = writer.finishFolders(); failed && !archiveError())
        setError(failed);
}

void UTarManager::extractFile(bool isListMode)
{
    setProgressSize(0);
    TarReader reader;
    if (!reader.open(filePath())) {
        errorFailedOpenFile();
        return;
    }
    // Filled only in list mode, since names are decoded after all are read.
    std::vector<TarMember> members;
    std::optional<ExtractionWriter> writer;
    // Only extraction needs a writer.
    if (!isListMode)
        writer.emplace(destination_);
    // Name-to-data map for hard links, built in archive order.
    StoredDataByName stored;

    for (;;) {
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            break;
        }
        TarMember member;
        const TarReader::Status status = reader.next(member);
        if (status == TarReader::Status::End)
            break;
        if (status != TarReader::Status::Member) {
            errorArchive();
            break;
        }
        if (isListMode) {
            const std::vector<uint8_t>* collected = encodingData();
            // The size is checked before appending, so collected data can exceed the limit by one
            // name.
            if (!member.isUtf8Name && collected && collected->size() <= DetectionBytes)
                appendDataToEncodingData(reinterpret_cast<const uint8_t*>(member.name.data()), member.name.size());
            members.push_back(std::move(member));
        } else if (!extractMember(member, *writer, reader, stored)) {
            break;
        }
    }

    if (isListMode) {
        // The members read before an error or a cancel are listed all the same.
        convertDetectorEncoding();
        listMembers(members);
    } else if (auto failed = writer->finishFolders(); failed && !archiveError()) {
        setError(failed);
    }
}

void UTarManager::listMembers(const std::vector<TarMember>& members)
{
    // A fresh map, since listing builds its links from the members in order, not from an earlier
    // walk.
    StoredDataByName stored;
    for (const TarMember& member : members) {
        std::string name = decodeName(member.name, member.isUtf8Name);
        if (name.empty())
            continue;
        // The entry keeps the data offset and size, not the header position; subtree extraction
        // reads data from these.
        const unz_file_pos_s position {member.dataOffset, member.size};
        const std::optional<Date> date = memberDate(member);
        std::shared_ptr<ZipEntry> entry;
        switch (member.kind) {
        case TarMember::Kind::File:
            // Registered before linking, so later hard links can copy this member.
            stored[linkKey(name)] = {member.dataOffset, member.size, member.mode};
            entry = std::make_shared<ZipEntry>(name, position, 0, member.size, member.size, 0, std::nullopt, date);
            break;
        case TarMember::Kind::Folder:
            // "./" stands for the destination itself.
            if (!ExtractionWriter::confinedPath(name))
                continue;
            if (!name.ends_with('/'))
                name += '/';
            // Folders here are built with extra arguments the other kinds leave at their defaults.
            entry = std::make_shared<ZipEntry>(name, position, 0, 0, 0, 0, std::nullopt, date, nullptr, false);
            break;
        case TarMember::Kind::SymbolicLink:
            // A symbolic link stores its decoded target as the entry's alias.
            entry = std::make_shared<ZipEntry>(name, position, 0, 0, 0, 0,
                                               decodeName(member.linkName, member.isUtf8LinkName), date);
            break;
        case TarMember::Kind::HardLink: {
            const auto target = stored.find(linkKey(decodeName(member.linkName, member.isUtf8LinkName)));
            // A link to a member not seen earlier is dropped from the listing.
            if (target == stored.end())
                continue;
            const StoredData data = target->second;
            // The link also becomes a target for later links.
            stored[linkKey(name)] = data;
            entry = std::make_shared<ZipEntry>(name, unz_file_pos_s {data.offset, data.size}, 0, data.size,
                                               data.size, 0, std::nullopt, date);
            break;
        }
        }
        entry->addToRootEntry(*rootEntry());
    }
}

bool UTarManager::extractMember(const TarMember& member, ExtractionWriter& writer, TarReader& reader,
                                StoredDataByName& stored)
{
    const std::string name = decodeName(member.name, member.isUtf8Name);
    if (name.empty())
        return true;
    const std::optional<Date> date = memberDate(member);
    switch (member.kind) {
    case TarMember::Kind::File: {
        const StoredData data {member.dataOffset, member.size, member.mode};
        stored[linkKey(name)] = data;
        return createFile(writer, reader, name, data, date);
    }
    case TarMember::Kind::Folder:
        // A folder that cannot be placed below the destination is skipped.
        if (!ExtractionWriter::confinedPath(name))
            return true;
        // Writer failures are recorded but the walk goes on.
        if (auto failed = writer.makeFolder(name, isArchiveFileTime() ? date : std::nullopt))
            setError(failed);
        return true;
    case TarMember::Kind::SymbolicLink:
        if (auto failed = writer.makeSymbolicLink(name, decodeName(member.linkName, member.isUtf8LinkName)))
            setError(failed);
        return true;
    case TarMember::Kind::HardLink: {
        // A copy of the data the archive holds for the target, read from the
        // archive: nothing already in the destination is looked at.
        const auto target = stored.find(linkKey(decodeName(member.linkName, member.isUtf8LinkName)));
        if (target == stored.end())
            return true;
        const StoredData data = target->second;
        stored[linkKey(name)] = data;
        return createFile(writer, reader, name, data, date);
    }
    }
    // Unreached for the four kinds; kept for a value outside the switch.
    return true;
}

bool UTarManager::createFile(ExtractionWriter& writer, TarReader& reader, const std::string& name,
                             const StoredData& data, std::optional<Date> date)
{
    ExtractionFile file = writer.createFile(name);
    if (!file.isOpen()) {
        setError(file.error());
        // Failing to create one file does not stop the walk.
        return true;
    }
    // Declared up front so the writer knows the expected size.
    file.setDeclaredSize(data.size);
    copyBuffer_.resize(CopyBufferSize);
    for (uint64_t done = 0; done < data.size;) {
        if (isCurrentThreadCancelled()) {
            errorCancelOpertion();
            return false;
        }
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(copyBuffer_.size(), data.size - done));
        // Data is read by absolute offset, so hard links can reread an earlier member.
        const auto got = reader.readAt(data.offset + done, copyBuffer_.data(), wanted);
        // Zero bytes read before the declared size means the member is cut short, which stops the
        // walk.
        if (!got || *got == 0) {
            errorArchive();
            return false;
        }
        if (auto failed = file.write(copyBuffer_.data(), *got)) {
            setError(failed);
            // A write failure ends this file but the walk continues.
            return true;
        }
        done += *got;
        addProgress(*got);
    }
    if (auto failed = file.finish()) {
        // A file that could not be finished is removed.
        file.abandon();
        setError(failed);
        return true;
    }
    // The date is applied only when archive times are kept; the mode always is.
    if (auto failed = file.setAttributes(isArchiveFileTime() ? date : std::nullopt, data.mode))
        setError(failed);
    return true;
}

bool UTarManager::unArchiveAssignDetailPath(const ZipEntry& entry, ExtractionWriter& writer, TarReader& reader,
                                            const std::string& base)
{
    // Names are relative to `base`, the selected entry's folder, so the selected entry lands at
    // the top of the destination.
    const std::string name = FileUtil::getRelativePath(entry.path(), base);
    if (name.empty())
        return true;
    // Folders get the entry date only when archive times are kept.
    const std::optional<Date> date = isArchiveFileTime() ? entry.date() : std::nullopt;
    if (!entry.isLeaf()) {
        if (auto failed = writer.makeFolder(name, date))
            setError(failed);
        for (const auto& child : entry.childEntries()) {
            // The cancel check is between children, so the partial tree stays consistent.
            if (isCurrentThreadCancelled()) {
                errorCancelOpertion();
                return false;
            }
            if (!unArchiveAssignDetailPath(*child, writer, reader, base))
                return false;
        }
        return true;
    }
    if (entry.aliasTargetPath()) {
        if (auto failed = writer.makeSymbolicLink(name, *entry.aliasTargetPath()))
            setError(failed);
        return true;
    }
    const unz_file_pos_s position = entry.getFilePos();
    StoredData data {position.pos_in_zip_directory, position.num_of_file, DefaultFileMode};
    // The mode lies in the header one block before the data; data starting in the first block, or
    // a header that cannot be read, leaves 0644.
    if (position.pos_in_zip_directory >= TarHeader::BlockSize)
        if (const auto header = reader.headerAt(position.pos_in_zip_directory - TarHeader::BlockSize))
            data.mode = header->mode();
    // `createFile` decides whether to apply the date.
    return createFile(writer, reader, name, data, entry.date());
}

std::string UTarManager::decodeName(const std::string& raw, bool isUtf8) const
{
    if (raw.empty())
        return std::string();
    // A name flagged UTF-8 is kept only if it is valid UTF-8 as it stands; otherwise it goes
    // through the charset conversion.
    if (isUtf8 && StringUtil::toValidUtf8(raw) == raw)
        return raw;
    return charToNSString(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

std::optional<UTarManager::Date> UTarManager::memberDate(const TarMember& member) const
{
    // A member without a time gets no date rather than 1970.
    if (!member.mtime)
        return std::nullopt;
    return relativeDate() + std::chrono::duration_cast<Date::duration>(*member.mtime);
}

std::string UTarManager::linkKey(const std::string& name)
{
    // A name that cannot be confined is used raw, so links to it still match by the same raw name.
    return ExtractionWriter::confinedPath(name).value_or(name);
}
