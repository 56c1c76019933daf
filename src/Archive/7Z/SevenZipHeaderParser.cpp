/*
 * Parses a 7z header into a SevenZipDatabase. parseHeader reads the sections, each optional but in
 * a fixed order: archive properties, additional streams, main streams, files, then End. Each file
 * property is read through a reader bounded to its declared size, so none can read into the next.
 * The empty-stream, empty-file and anti bits are gathered across properties and only then set each
 * entry's flags; assignStreams finally hands the folders' substreams to the entries with data.
 */
#include "Archive/7Z/SevenZipHeaderParser.h"

#include "Archive/7Z/Archive7ZText.h"
#include "Archive/7Z/SevenZipStreamsParser.h"

#include <algorithm>

using namespace SevenZipStreamsParser;

namespace {

SevenZipError unsupported(const std::string& what)
{
    // Features this reader refuses are reported as Corrupt, with a message naming the feature.
    return {SevenZipErrorKind::Corrupt, "unsupported 7z header feature: " + what};
}

bool skipArchiveProperties(SevenZipByteReader& reader)
{
    // Archive properties are type and size pairs, skipped whole until a type of 0.
    for (;;) {
        const std::optional<uint64_t> type = reader.readNumber();
        if (!type)
            return false;
        if (*type == 0)
            return true;
        const std::optional<uint64_t> size = reader.readNumber();
        if (!size || !reader.skip(*size))
            return false;
    }
}

// The names: UTF-16LE, each ending in a NUL unit, exactly filling the property.
SevenZipError readNames(SevenZipByteReader& reader, std::vector<SevenZipEntry>& entries)
{
    const std::optional<uint8_t> external = reader.readByte();
    if (!external)
        return corrupt();
    if (*external != 0)
        return unsupported("external names");
    std::u16string name;
    for (SevenZipEntry& entry : entries) {
        name.clear();
        for (;;) {
            const uint8_t* unit = reader.readBytes(2);
            if (!unit)
                return corrupt();
            // Each unit is two little-endian bytes.
            const char16_t value = static_cast<char16_t>(unit[0] | unit[1] << 8);
            if (value == 0)
                break;
            name.push_back(value);
        }
        entry.name = archive7ZUtf16ToUtf8Lenient(name);
    }
    // Bytes left after the last name mean the names did not fill the property exactly.
    if (reader.remaining() != 0)
        return corrupt();
    return {};
}

// Times or attributes: which files have one, then one value each.
template <typename Assign>
SevenZipError readDefinedValues(SevenZipByteReader& reader, size_t valueSize, std::vector<SevenZipEntry>& entries,
                                Assign assign)
{
    const std::optional<std::vector<bool>> defined = reader.readOptionalBits(entries.size());
    const std::optional<uint8_t> external = reader.readByte();
    if (!defined || !external)
        return corrupt();
    if (*external != 0)
        return unsupported("external file properties");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!(*defined)[i])
            continue;
        std::optional<uint64_t> value;
        // Times take eight bytes, attributes four, widened to 64 bits.
        if (valueSize == 8)
            value = reader.readUInt64();
        else if (const std::optional<uint32_t> small = reader.readUInt32())
            value = *small;
        if (!value)
            return corrupt();
        assign(entries[i], *value);
    }
    return {};
}

SevenZipError parseFileProperty(uint64_t type, SevenZipByteReader& reader, std::vector<SevenZipEntry>& entries,
                                std::vector<bool>& emptyStream, std::vector<bool>& emptyFile, std::vector<bool>& anti)
{
    // Counted from the EmptyStream bits already read, so EmptyFile and Anti depend on EmptyStream
    // coming first; EmptyStream also clears both, dropping any read before it.
    const uint64_t numEmpty = std::count(emptyStream.begin(), emptyStream.end(), true);
    switch (type) {
    case EmptyStream: {
        std::optional<std::vector<bool>> bits = reader.readBits(entries.size());
        if (!bits)
            return corrupt();
        emptyStream = std::move(*bits);
        emptyFile.assign(emptyStream.size(), false);
        anti.assign(emptyStream.size(), false);
        return {};
    }
    case EmptyFile:
    case Anti: {
        // One bit per empty-stream file, spread back over all files.
        const std::optional<std::vector<bool>> bits = reader.readBits(numEmpty);
        if (!bits)
            return corrupt();
        std::vector<bool>& target = type == EmptyFile ? emptyFile : anti;
        // Example: emptyStream {0, 1, 0, 1} and bits {1, 0} give file 1 a true and file 3 a false.
        size_t next = 0;
        for (size_t i = 0; i < emptyStream.size(); ++i) {
            if (emptyStream[i])
                target[i] = (*bits)[next++];
        }
        return {};
    }
    case Name:
        return readNames(reader, entries);
    case ModificationTime:
        return readDefinedValues(reader, 8, entries,
                                 [](SevenZipEntry& entry, uint64_t value) { entry.modificationTime = value; });
    case WinAttributes:
        return readDefinedValues(reader, 4, entries, [](SevenZipEntry& entry, uint64_t value) {
            entry.attributes = static_cast<uint32_t>(value);
        });
    default:
        // Creation and access times, start positions, comments and padding
        // are not needed here.
        return {};
    }
}

SevenZipError parseFilesInfo(SevenZipByteReader& reader, SevenZipDatabase& database)
{
    // A file takes at least the two bytes of its name's end.
    const std::optional<uint64_t> count = reader.readNumber(reader.remaining() / 2);
    if (!count)
        return corrupt();
    std::vector<SevenZipEntry>& entries = database.entries;
    // Capping the count at half the remaining bytes keeps this allocation within what the header
    // could describe: 100 bytes left allow at most 50 files.
    entries.assign(static_cast<size_t>(*count), SevenZipEntry());
    std::vector<bool> emptyStream(entries.size(), false);
    std::vector<bool> emptyFile(entries.size(), false);
    std::vector<bool> anti(entries.size(), false);
    for (;;) {
        const std::optional<uint64_t> type = reader.readNumber();
        if (!type)
            return corrupt();
        if (*type == End)
            break;
        // A size past the remaining bytes fails; a zero size may read no data and is still
        // accepted.
        const std::optional<uint64_t> size = reader.readNumber(reader.remaining());
        const uint8_t* data = size ? reader.readBytes(static_cast<size_t>(*size)) : nullptr;
        if (!size || (!data && *size != 0))
            return corrupt();
        SevenZipByteReader property(data, static_cast<size_t>(*size));
        if (SevenZipError error = parseFileProperty(*type, property, entries, emptyStream, emptyFile, anti))
            return error;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].hasStream = !emptyStream[i];
        // An empty stream marks a directory unless EmptyFile says it is an empty file.
        entries[i].isDir = emptyStream[i] && !emptyFile[i];
        entries[i].isAnti = anti[i];
    }
    return {};
}

// Hands the folders' substreams, in order, to the files that have data.
SevenZipError assignStreams(SevenZipDatabase& database)
{
    const SevenZipStreams& streams = database.streams;
    size_t folder = 0;
    uint64_t usedInFolder = 0;
    uint64_t offset = 0;
    size_t subStream = 0;
    for (SevenZipEntry& entry : database.entries) {
        if (!entry.hasStream)
            continue;
        // Moves past folders whose substreams are used up, those with none among them. Example:
        // numUnpackStreams {2, 0, 1}: the first two files land in folder 0, and the third skips
        // folders 0 and 1 to start folder 2 at offset 0.
        while (folder < streams.folders.size() && usedInFolder == streams.folders[folder].numUnpackStreams) {
            ++folder;
            usedInFolder = 0;
            offset = 0;
        }
        // More files with data than folders or substreams provide is corrupt.
        if (folder == streams.folders.size() || subStream >= streams.subStreamSizes.size())
            return corrupt();
        entry.folderIndex = static_cast<uint32_t>(folder);
        entry.offsetInFolder = offset;
        entry.size = streams.subStreamSizes[subStream];
        entry.crc = streams.subStreamCrcs[subStream];
        offset += entry.size;
        ++usedInFolder;
        ++subStream;
    }
    // Substreams no file took are corrupt too.
    if (subStream != streams.subStreamSizes.size())
        return corrupt();
    return {};
}

} // namespace

namespace SevenZipHeaderParser {

SevenZipError parseHeader(SevenZipByteReader& reader, SevenZipDatabase& database)
{
    std::optional<uint64_t> id = reader.readNumber();
    // A section out of order leaves an id that matches no later test nor End, so the header is
    // corrupt.
    if (id && *id == ArchiveProperties) {
        if (!skipArchiveProperties(reader))
            return corrupt();
        id = reader.readNumber();
    }
    if (id && *id == AdditionalStreamsInfo) {
        // Only external properties would live there, and those are refused.
        SevenZipStreams additional;
        // Parsed into a local that is then dropped, only to step past the section.
        if (SevenZipError error = parseStreamsInfo(reader, additional))
            return error;
        id = reader.readNumber();
    }
    if (id && *id == MainStreamsInfo) {
        if (SevenZipError error = parseStreamsInfo(reader, database.streams))
            return error;
        id = reader.readNumber();
    }
    if (id && *id == FilesInfo) {
        if (SevenZipError error = parseFilesInfo(reader, database))
            return error;
        id = reader.readNumber();
    }
    if (!id || *id != End)
        return corrupt();
    // Streams are linked only once the whole header has been read.
    return assignStreams(database);
}

} // namespace SevenZipHeaderParser
