#include "Archive/tar/TarReader.h"

#include <algorithm>
#include <utility>

#include "Archive/tar/TarFileSource.h"

namespace {


// Where data of `size` bytes at an offset ends with its padding to a whole
// block; nothing when that lies beyond what 64 bits count, which no
// archive's size can reach (a sum wrapping around would walk backwards).
std::optional<uint64_t> paddedEnd(uint64_t offset, uint64_t size)
{
    const uint64_t padding = (TarHeader::BlockSize - size % TarHeader::BlockSize) % TarHeader::BlockSize;
    uint64_t end = 0;
    if (__builtin_add_overflow(offset, size, &end) || __builtin_add_overflow(end, padding, &end))
        return std::nullopt;
    return end;
}

// The bytes up to the first NUL: long names end with one.
std::string untilNul(const std::string& bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

bool TarReader::open(const std::string& path)
{
    auto file = std::make_unique<TarFileSource>();
    if (!file->open(path))
        return false;
    source_ = std::move(file);
    return true;
}

bool TarReader::endsPastTheArchive(uint64_t offset, uint64_t size) const
{
    const std::optional<uint64_t> total = source_->size();
    return total && (offset > *total || size > *total - offset);
}

TarReader::Treatment TarReader::treatmentOf(const TarHeader& header)
{
    struct Known {
        char typeflag;
        Treatment treatment;
    };
    static constexpr Known known[] = {
        {TarHeader::GnuLongName, {Action::LongName, true}},
        {TarHeader::GnuLongLink, {Action::LongLink, true}},
        {TarHeader::PaxHeader, {Action::Pax, true}},
        {TarHeader::OldPaxHeader, {Action::Pax, true}},
        {TarHeader::PaxGlobalHeader, {Action::Global, true}},
        {TarHeader::GnuSparse, {Action::Member, true}},
        // Its list of names is passed over: the folder is all there is to make.
        {TarHeader::GnuDumpDir, {Action::Member, true}},
    };
    const char typeflag = header.typeflag();
    for (const Known& kind : known)
        if (kind.typeflag == typeflag)
            return kind.treatment;
    // Upper-case letters are vendor extensions (GNU volume labels,
    // multi-volume continuations): nothing to make of them, but what they
    // hold is passed over.
    if (typeflag >= 'A' && typeflag <= 'Z')
        return {Action::Skip, true};
    // Among the members only files hold data: folders and links have none,
    // whatever their size field says.
    return {Action::Member, kindFor(header) == TarMember::Kind::File};
}

TarMember::Kind TarReader::kindFor(const TarHeader& header)
{
    switch (header.typeflag()) {
    case TarHeader::HardLink:
        return TarMember::Kind::HardLink;
    case TarHeader::SymbolicLink:
        return TarMember::Kind::SymbolicLink;
    case TarHeader::Directory:
    case TarHeader::GnuDumpDir:
        return TarMember::Kind::Folder;
    case TarHeader::CharacterDevice:
    case TarHeader::BlockDevice:
        return TarMember::Kind::Device;
    case TarHeader::Fifo:
        return TarMember::Kind::Fifo;
    case TarHeader::OldRegular:
        // Old archives mark folders only by the trailing slash.
        return header.name().ends_with('/') ? TarMember::Kind::Folder : TarMember::Kind::File;
    default:
        return TarMember::Kind::File;
    }
}

TarReader::Status TarReader::next(TarMember& member)
{
    uint8_t block[TarHeader::BlockSize];
    for (;;) {
        const auto got = readAt(walk_.position, block, sizeof block);
        if (!got)
            return Status::Corrupt;
        if (*got == 0) {
            // The end, unless a stream ended inside the data passed over
            // (a file's size was checked against it before).
            if (endsPastTheArchive(walk_.dataEnd, 0))
                return Status::Truncated;
            break;
        }
        // A block cut short after the archive's two end blocks is trailing
        // bytes; anywhere else the archive was cut.
        if (*got < sizeof block)
            return walk_.zeroBlocksInARow >= 2 ? Status::End : Status::Truncated;
        const TarHeader header(block);
        uint64_t dataOffset = 0;
        if (__builtin_add_overflow(walk_.position, TarHeader::BlockSize, &dataOffset))
            return Status::Corrupt;
        if (header.isZeroBlock()) {
            walk_.sawZeroBlock = true;
            ++walk_.zeroBlocksInARow;
            walk_.position = dataOffset;
            continue;
        }
        walk_.zeroBlocksInARow = 0;
        if (!header.hasValidChecksum()) {
            if (walk_.sawZeroBlock)
                return Status::End;
            return walk_.position == 0 ? Status::NotTar : Status::BadChecksum;
        }
        if (!walk_.memberStart)
            walk_.memberStart = walk_.position;
        const auto [action, hasData] = treatmentOf(header);
        std::optional<uint64_t> size = 0;
        if (hasData)
            size = action == Action::Member && walk_.records() && walk_.records()->size ? walk_.records()->size
                                                                                         : header.size();
        if (!size)
            return Status::Corrupt;
        // An old GNU sparse map may go on in blocks before the data.
        std::optional<TarSparseMap> oldGnuMap;
        if (header.typeflag() == TarHeader::GnuSparse)
            if (const Status status = readOldGnuMap(block, dataOffset, oldGnuMap.emplace()); status != Status::Member)
                return status;
        const std::optional<uint64_t> end = paddedEnd(dataOffset, *size);
        if (!end)
            return Status::Corrupt;
        if (endsPastTheArchive(dataOffset, *size))
            return Status::Truncated;
        walk_.position = *end;
        walk_.dataEnd = dataOffset + *size;

        switch (action) {
        case Action::LongName:
        case Action::LongLink: {
            if (*size > MaxLongName) {
                if (action == Action::LongLink)
                    return Status::Corrupt;
                // Passed over unread: the member says why it is not made.
                walk_.nameOverLimit = true;
                walk_.longName.reset();
                continue;
            }
            auto data = readData(dataOffset, *size);
            if (!data)
                return Status::Truncated;
            (action == Action::LongName ? walk_.longName : walk_.longLink) = untilNul(*data);
            continue;
        }
        case Action::Pax:
        case Action::Global: {
            if (*size > MaxPaxHeader)
                return Status::Corrupt;
            const auto data = readData(dataOffset, *size);
            if (!data)
                return Status::Truncated;
            std::optional<TarPaxHeader>& records = action == Action::Pax ? walk_.pax : walk_.global;
            static const TarPaxHeader none;
            const TarPaxHeader& global = walk_.global ? *walk_.global : none;
            records = action == Action::Pax ? TarPaxHeader::parse(*data, global)
                                            : TarPaxHeader::parseGlobal(*data, global);
            const auto tooLong = [](const std::optional<std::string>& name) {
                return name && name->size() > MaxLongName;
            };
            if (!records || tooLong(records->linkpath))
                return Status::Corrupt;
            if (tooLong(records->path) || tooLong(records->sparse.name)) {
                // A global name over the limit would stand for every member.
                if (action == Action::Global)
                    return Status::Corrupt;
                walk_.nameOverLimit = true;
                records->path.reset();
                records->sparse.name.reset();
            }
            continue;
        }
        case Action::Skip:
            // The names and records before it were its own.
            walk_.endMember();
            continue;
        case Action::Member:
            break;
        }
        // An old-style header without a name holds nothing.
        if (header.typeflag() == TarHeader::OldRegular && header.name().empty() && !walk_.longName &&
            !walk_.nameOverLimit && !(walk_.records() && walk_.records()->path)) {
            walk_.position = dataOffset;
            walk_.endMember();
            continue;
        }
        member = makeMember(header, dataOffset, *size);
        member.ordinal = ++walk_.members;
        if (const Status status = readSparseMap(member, std::move(oldGnuMap)); status != Status::Member)
            return status;
        walk_.endMember();
        return Status::Member;
    }
    // Names or records waiting for a member that never came: the archive
    // was cut after them.
    return walk_.hasMetadata() ? Status::Truncated : Status::End;
}

TarReader::Status TarReader::memberAt(uint64_t headerOffset, TarMember& member)
{
    Walk there;
    there.position = headerOffset;
    Walk walk = std::exchange(walk_, std::move(there));
    const Status status = next(member);
    walk_ = std::move(walk);
    // Anything else is not where a listed member was.
    if (status == Status::Member && member.headerOffset != headerOffset)
        return Status::Corrupt;
    return status == Status::End ? Status::Truncated : status;
}

TarMember TarReader::makeMember(const TarHeader& header, uint64_t dataOffset, uint64_t size) const
{
    TarMember member;
    member.kind = kindFor(header);
    member.headerOffset = *walk_.memberStart;
    member.dataOffset = dataOffset;
    member.dataSize = size;
    member.size = size;
    member.mode = header.mode();
    member.nameOverLimit = walk_.nameOverLimit;

    const std::optional<TarPaxHeader>& pax = walk_.records();
    const bool paxUtf8 = pax && !pax->binaryNames;
    if (pax && (pax->sparse.name || pax->path)) {
        // A sparse file's own name; its path is made up.
        member.name = pax->sparse.name ? *pax->sparse.name : *pax->path;
        member.isUtf8Name = paxUtf8;
    } else if (walk_.longName) {
        member.name = *walk_.longName;
    } else {
        const std::string prefix = header.prefix();
        member.name = prefix.empty() ? header.name() : prefix + "/" + header.name();
    }
    if (pax && pax->linkpath) {
        member.linkName = *pax->linkpath;
        member.isUtf8LinkName = paxUtf8;
    } else {
        member.linkName = walk_.longLink ? *walk_.longLink : header.linkname();
    }

    if (pax && pax->mtime) {
        member.mtime = *pax->mtime;
    } else if (const auto seconds = header.mtime()) {
        // A time beyond the years dates hold is none.
        member.mtime = DateTime::fromUnix(*seconds);
    }
    return member;
}

TarReader::Status TarReader::readOldGnuMap(const uint8_t* header, uint64_t& dataOffset, TarSparseMap& map)
{
    std::optional<bool> more = map.addOldGnuHeader(header);
    uint8_t block[TarHeader::BlockSize];
    while (more && *more) {
        const auto got = readAt(dataOffset, block, sizeof block);
        if (!got)
            return Status::Corrupt;
        if (*got < sizeof block)
            return Status::Truncated;
        if (__builtin_add_overflow(dataOffset, sizeof block, &dataOffset))
            return Status::Corrupt;
        more = map.addOldGnuExtension(block);
    }
    return more ? Status::Member : Status::Corrupt;
}

TarReader::Status TarReader::readSparseMap(TarMember& member, std::optional<TarSparseMap> map)
{
    const std::optional<TarPaxHeader>& pax = walk_.records();
    if (!map && member.kind == TarMember::Kind::File && pax) {
        const TarPaxHeader::Sparse& sparse = pax->sparse;
        if (sparse.major || sparse.minor) {
            // 1.0 is the only form with a version; its map leads the data.
            if (sparse.major != 1u || sparse.minor != 0u)
                return Status::Corrupt;
            if (const Status status = readDataMap(member, map.emplace().regions); status != Status::Member)
                return status;
        } else if (sparse.regions) {
            map.emplace().regions = *sparse.regions;
        }
        if (map) {
            if (!sparse.realSize)
                return Status::Corrupt;
            map->realSize = *sparse.realSize;
        }
    }
    if (!map)
        return Status::Member;
    if (!map->fits(member.dataSize))
        return Status::Corrupt;
    member.size = map->realSize;
    member.sparseRegions = std::move(map->regions);
    return Status::Member;
}

TarReader::Status TarReader::readDataMap(TarMember& member, std::vector<TarSparseRegion>& regions)
{
    TarSparseDataMap map;
    char block[TarHeader::BlockSize];
    for (uint64_t used = 0;;) {
        // The map is padded to whole blocks inside the member's data.
        if (member.dataSize - used < sizeof block)
            return Status::Corrupt;
        const auto got = readAt(member.dataOffset + used, reinterpret_cast<uint8_t*>(block), sizeof block);
        if (!got)
            return Status::Corrupt;
        if (*got < sizeof block)
            return Status::Truncated;
        used += sizeof block;
        switch (map.take(std::string_view(block, sizeof block))) {
        case TarSparseDataMap::Progress::NeedMore:
            continue;
        case TarSparseDataMap::Progress::Bad:
            return Status::Corrupt;
        case TarSparseDataMap::Progress::Done:
            member.dataOffset += used;
            member.dataSize -= used;
            regions = std::move(map.regions());
            return Status::Member;
        }
    }
}

std::optional<std::string> TarReader::readData(uint64_t offset, uint64_t size)
{
    std::string data(size, '\0');
    const auto got = readAt(offset, reinterpret_cast<uint8_t*>(data.data()), data.size());
    if (!got || *got != size)
        return std::nullopt;
    return data;
}

std::optional<size_t> TarReader::readAt(uint64_t offset, uint8_t* buffer, size_t length)
{
    if (!source_)
        return std::nullopt;
    // An empty member's buffer may have no storage at all; nothing is read.
    if (length == 0)
        return 0;
    return source_->readAt(offset, buffer, length);
}
