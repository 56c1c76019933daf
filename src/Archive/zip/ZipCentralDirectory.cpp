#include "Archive/zip/ZipCentralDirectory.h"

#include "Archive/zip/ZipExtraFields.h"
#include "Archive/zip/ZipFormat.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace zipcontainer {

using namespace ZipFormat;

namespace {

constexpr std::size_t WindowSize = 256 * 1024;

} // namespace

ZipResult ZipCentralDirectory::locate()
{
    directory_ = ZipDirectory();
    window_.clear();
    std::uint64_t endPosition = 0;
    if (ZipResult result = findEndRecord(endPosition); result != ZipResult::Ok)
        return result;

    std::uint8_t end[EndRecordSize];
    if (ZipResult result = source_.readAt(endPosition, end, sizeof end); result != ZipResult::Ok)
        return result;
    std::uint16_t disk = read16(end + 4);
    std::uint16_t directoryDisk = read16(end + 6);
    std::uint16_t entriesOnDisk = read16(end + 8);
    directory_.entries = read16(end + 10);
    directory_.size = read32(end + 12);
    std::uint64_t declaredOffset = read32(end + 16);
    std::size_t commentLength = std::min<std::uint64_t>(read16(end + 20), source_.size() - endPosition - EndRecordSize);
    directory_.comment.resize(commentLength);
    if (ZipResult result = source_.readAt(endPosition + EndRecordSize, directory_.comment.data(), commentLength);
        result != ZipResult::Ok)
        return result;

    std::uint64_t directoryEnd = endPosition;
    std::optional<Zip64End> zip64;
    if (ZipResult result = findZip64End(endPosition, zip64); result != ZipResult::Ok)
        return result;
    if (zip64) {
        // The zip64 record's values replace the ones of the end record.
        directoryEnd = zip64->position;
        directory_.entries = zip64->entries;
        directory_.size = zip64->size;
        declaredOffset = zip64->offset;
    } else if (disk != 0 || directoryDisk != 0 || entriesOnDisk != directory_.entries) {
        return ZipResult::UnsupportedArchive;
    }
    // The records are where the directory's offset and size say; the count
    // only checks them (writers without zip64 counts keep it modulo 65,536,
    // so a count of 0 may stand for 65,536 records). A directory that takes
    // no room holds none, whatever the count says; and as every record takes
    // at least its fixed part, a count beyond what the size allows is wrong
    // by at least that much.
    if (directory_.size == 0 && !isEmptyArchive(directoryEnd))
        return ZipResult::BadArchive;
    directory_.entries = std::min(directory_.entries, directory_.size / CentralHeaderSize);
    return placeDirectory(declaredOffset, directoryEnd);
}

ZipResult ZipCentralDirectory::findEndRecord(std::uint64_t& position)
{
    std::uint64_t size = source_.size();
    if (size < EndRecordSize)
        return ZipResult::NotAnArchive;
    std::size_t tailLength = static_cast<std::size_t>(std::min<std::uint64_t>(size, EndRecordSize + MaxCommentSize));
    std::uint64_t tailStart = size - tailLength;
    std::vector<std::uint8_t> tail(tailLength);
    if (ZipResult result = source_.readAt(tailStart, tail.data(), tailLength); result != ZipResult::Ok)
        return result;

    // The record whose comment ends the file; failing that, the last one
    // that fits (junk appended after an archive); failing that, the last one
    // (a comment cut short, or one whose length was never set right).
    std::optional<std::uint64_t> fits;
    std::optional<std::uint64_t> last;
    for (std::size_t i = tailLength - EndRecordSize + 1; i-- > 0;) {
        if (read32(&tail[i]) != EndRecordSignature)
            continue;
        std::uint64_t end = tailStart + i + EndRecordSize + read16(&tail[i + 20]);
        if (end == size) {
            position = tailStart + i;
            return ZipResult::Ok;
        }
        if (end < size && !fits)
            fits = tailStart + i;
        if (!last)
            last = tailStart + i;
    }
    if (!fits && !last)
        return ZipResult::NotAnArchive;
    position = fits ? *fits : *last;
    return ZipResult::Ok;
}

ZipResult ZipCentralDirectory::findZip64End(std::uint64_t endPosition, std::optional<Zip64End>& zip64)
{
    zip64.reset();
    if (endPosition < Zip64LocatorSize)
        return ZipResult::Ok;
    const std::uint64_t locatorPosition = endPosition - Zip64LocatorSize;
    std::uint8_t locator[Zip64LocatorSize];
    if (ZipResult result = source_.readAt(locatorPosition, locator, sizeof locator); result != ZipResult::Ok)
        return result;
    if (read32(locator) != Zip64LocatorSignature)
        return ZipResult::Ok;

    // The locator's bytes may be an entry's data or comment that happens to
    // look like one: the record it leads to has to be there and make sense,
    // where the locator says or else right before the locator (a stub in
    // front of the archive moves everything by the same amount).
    std::uint8_t record[Zip64EndRecordSize];
    auto recordAt = [&](std::uint64_t position) -> std::optional<Zip64End> {
        if (position > locatorPosition || Zip64EndRecordSize > locatorPosition - position ||
            source_.readAt(position, record, sizeof record) != ZipResult::Ok ||
            read32(record) != Zip64EndRecordSignature)
            return std::nullopt;
        // The record's own length counts from after that field.
        const std::uint64_t length = read64(record + 4);
        const Zip64End found {position, read64(record + 32), read64(record + 40), read64(record + 48)};
        const bool fits = length >= Zip64EndRecordSize - 12 && length <= locatorPosition - position - 12 &&
                          found.offset <= position && found.size <= position - found.offset;
        if (!fits)
            return std::nullopt;
        if (read32(record + 16) != 0 || read32(record + 20) != 0 || read64(record + 24) != found.entries)
            return Zip64End {.position = position, .split = true};
        return found;
    };
    zip64 = recordAt(read64(locator + 8));
    if (!zip64 && locatorPosition >= Zip64EndRecordSize)
        zip64 = recordAt(locatorPosition - Zip64EndRecordSize);
    // More than one disk in all, and the record says so too: a split archive.
    if (zip64 && (zip64->split || read32(locator + 16) > 1))
        return ZipResult::UnsupportedArchive;
    return ZipResult::Ok;
}

bool ZipCentralDirectory::isEmptyArchive(std::uint64_t directoryEnd)
{
    // A count of records that take no room, or an entry's local header where
    // the archive starts, speaks of entries that the directory lost.
    if (directory_.entries != 0)
        return false;
    std::uint8_t signature[4];
    return directoryEnd < sizeof signature || source_.readAt(0, signature, sizeof signature) != ZipResult::Ok ||
           read32(signature) != LocalHeaderSignature;
}

ZipResult ZipCentralDirectory::placeDirectory(std::uint64_t declaredOffset, std::uint64_t directoryEnd)
{
    if (directory_.size > directoryEnd)
        return ZipResult::BadArchive;
    std::uint64_t actualOffset = directoryEnd - directory_.size;
    if (directory_.size == 0) {
        directory_.offset = actualOffset;
        directory_.bytesBefore = actualOffset > declaredOffset ? actualOffset - declaredOffset : 0;
        return ZipResult::Ok;
    }
    if (declaredOffset <= actualOffset && hasCentralSignatureAt(declaredOffset)) {
        directory_.offset = declaredOffset;
        return ZipResult::Ok;
    }
    if (actualOffset > declaredOffset && hasCentralSignatureAt(actualOffset)) {
        directory_.offset = actualOffset;
        directory_.bytesBefore = actualOffset - declaredOffset;
        return ZipResult::Ok;
    }
    return ZipResult::BadArchive;
}

bool ZipCentralDirectory::hasCentralSignatureAt(std::uint64_t offset)
{
    std::uint8_t signature[4];
    return source_.readAt(offset, signature, sizeof signature) == ZipResult::Ok &&
           read32(signature) == CentralHeaderSignature;
}

bool ZipCentralDirectory::isRecordAt(std::uint64_t offset)
{
    ZipResult result = ZipResult::Ok;
    const std::uint8_t* signature = fetch(offset, 4, result);
    return signature && read32(signature) == CentralHeaderSignature;
}

const std::uint8_t* ZipCentralDirectory::fetch(std::uint64_t offset, std::size_t length, ZipResult& result)
{
    if (offset < directory_.offset) {
        result = ZipResult::BadArchive;
        return nullptr;
    }
    const std::uint64_t end = directory_.end();
    const std::uint64_t readEnd = offset <= end && end - offset > WindowSize ? offset + WindowSize : end;
    return window_.fetch(offset, length, end, readEnd, result);
}

ZipResult ZipCentralDirectory::readRecord(std::uint64_t offset, ZipFileInfo& info, std::uint64_t& recordLength)
{
    ZipResult result = ZipResult::Ok;
    const std::uint8_t* p = fetch(offset, CentralHeaderSize, result);
    if (!p)
        return result;
    if (read32(p) != CentralHeaderSignature)
        return ZipResult::BadArchive;
    std::size_t nameLength = read16(p + 28);
    std::size_t extraLength = read16(p + 30);
    std::size_t commentLength = read16(p + 32);
    recordLength = CentralHeaderSize + nameLength + extraLength + commentLength;
    p = fetch(offset, static_cast<std::size_t>(recordLength), result);
    if (!p)
        return result;

    // Every field is set anew, so a record reused along a walk keeps the
    // room its name took instead of asking for it again.
    info.aes.reset();
    info.modificationTime.reset();
    info.modificationNanoseconds = 0;
    info.hasUnicodeName = false;
    info.versionMadeBy = read16(p + 4);
    info.versionNeeded = read16(p + 6);
    info.flag = read16(p + 8);
    info.compressionMethod = read16(p + 10);
    info.dosDateTime = read32(p + 12);
    info.crc = read32(p + 16);
    info.compressedSize = read32(p + 20);
    info.uncompressedSize = read32(p + 24);
    info.internalAttributes = read16(p + 36);
    info.externalAttributes = read32(p + 38);
    info.localHeaderOffset = read32(p + 42);
    const std::uint8_t* name = p + CentralHeaderSize;
    info.name.assign(name, name + nameLength);
    info.comment.assign(name + nameLength + extraLength, name + nameLength + extraLength + commentLength);
    if (ZipResult extra = readCentralExtraFields(name + nameLength, extraLength, info); extra != ZipResult::Ok)
        return extra;
    // Saturates: an offset past the end of the file fails when the entry is opened.
    std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - directory_.bytesBefore;
    info.localHeaderOffset = info.localHeaderOffset > room ? std::numeric_limits<std::uint64_t>::max()
                                                           : info.localHeaderOffset + directory_.bytesBefore;
    return ZipResult::Ok;
}

ZipResult ZipCentralDirectory::walkRecords(std::vector<std::uint64_t>& localOffsets, const ZipEntryVisitor& visit)
{
    localOffsets.clear();
    const std::uint64_t declared = directory_.entries;
    localOffsets.reserve(static_cast<std::size_t>(declared));
    ZipFilePos position { directory_.offset, 0 };
    ZipFileInfo info;
    // Read to the directory's end, whatever the count says. Past the count,
    // bytes that are no record are padding a writer left, not a damaged one.
    for (const std::uint64_t end = directory_.end(); position.centralOffset < end; ++position.index) {
        if (position.index >= declared && !isRecordAt(position.centralOffset))
            break;
        std::uint64_t recordLength = 0;
        if (ZipResult result = readRecord(position.centralOffset, info, recordLength); result != ZipResult::Ok)
            return result;
        if (visit && !visit(info, position))
            return ZipResult::Stopped;
        localOffsets.push_back(info.localHeaderOffset);
        position.centralOffset += recordLength;
    }
    directory_.entries = position.index;
    // Writers lay entries out in directory order: most walks are sorted already.
    if (!std::is_sorted(localOffsets.begin(), localOffsets.end()))
        std::sort(localOffsets.begin(), localOffsets.end());
    return ZipResult::Ok;
}

} // namespace zipcontainer
