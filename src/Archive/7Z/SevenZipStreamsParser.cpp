/*
 * Parses the streams-info part of a 7z header into a SevenZipStreams: where the packed streams
 * start and their sizes, the folders with their coders, bind pairs and unpacked sizes, and the
 * substreams each folder is split into, with their sizes and CRCs. parseStreamsInfo takes the
 * pack, unpack and substreams sections in that order, each optional, and fills the one streams
 * object section by section, so later sections rely on folders and sizes read earlier. Any failure
 * returns the error from corrupt() or unsupported() at once, leaving streams partly filled. After
 * the End id, each folder is given the index of its first packed stream.
 */
#include "Archive/7Z/SevenZipStreamsParser.h"

#include <numeric>

namespace SevenZipStreamsParser {

namespace {

// No real folder comes near these (the largest, BCJ2's, has four coders and
// seven streams); they keep a hostile folder small.
constexpr uint64_t MaxCoders = 32;
constexpr uint64_t MaxStreamsPerCoder = 32;
constexpr uint64_t MaxStreamsPerFolder = 64;

// Uses the Corrupt kind too, so callers see one kind for any header this parser cannot take; only
// the message tells the two apart.
SevenZipError unsupported(const std::string& what)
{
    return {SevenZipErrorKind::Corrupt, "unsupported 7z header feature: " + what};
}

// CRCs of count streams: which are defined, then one UINT32 per defined one.
bool readDigests(SevenZipByteReader& reader, uint64_t count, std::vector<std::optional<uint32_t>>& digests)
{
    const std::optional<std::vector<bool>> defined = reader.readOptionalBits(count);
    if (!defined)
        return false;
    // Every stream starts with no CRC, so the result has one slot per stream whether or not its
    // CRC is stored.
    digests.assign(defined->size(), std::nullopt);
    for (size_t i = 0; i < defined->size(); ++i) {
        if ((*defined)[i]) {
            const std::optional<uint32_t> crc = reader.readUInt32();
            if (!crc)
                return false;
            digests[i] = *crc;
        }
    }
    return true;
}

// Reads the pack section: the packed streams' start position and count, then Size and Crc blocks
// in any order until End; a later Size block replaces an earlier one.
SevenZipError parsePackInfo(SevenZipByteReader& reader, SevenZipStreams& streams)
{
    const std::optional<uint64_t> position = reader.readNumber();
    // Each packed stream has at least a one-byte size below.
    const std::optional<uint64_t> count = reader.readNumber(reader.remaining());
    if (!position || !count)
        return corrupt();
    streams.packPosition = *position;
    bool haveSizes = false;
    for (;;) {
        const std::optional<uint64_t> id = reader.readNumber();
        if (!id)
            return corrupt();
        if (*id == End)
            break;
        if (*id == Size) {
            streams.packSizes.clear();
            streams.packSizes.reserve(static_cast<size_t>(*count));
            for (uint64_t i = 0; i < *count; ++i) {
                const std::optional<uint64_t> size = reader.readNumber();
                if (!size)
                    return corrupt();
                streams.packSizes.push_back(*size);
            }
            haveSizes = true;
        } else if (*id == Crc) {
            // The packed streams' own CRCs: the unpacked data is checked instead.
            std::vector<std::optional<uint32_t>> ignored;
            if (!readDigests(reader, *count, ignored))
                return corrupt();
        } else {
            return corrupt();
        }
    }
    // A count of zero needs no Size block; any other count without one would leave the folders
    // nothing to point into.
    if (!haveSizes && *count != 0)
        return corrupt();
    return {};
}

// Reads one coder: a flags byte whose low four bits give the method id's length, bit 0x10 explicit
// in and out stream counts, bit 0x20 a properties blob; without 0x10 the coder keeps the counts it
// already holds.
SevenZipError parseCoder(SevenZipByteReader& reader, SevenZipCoder& coder)
{
    const std::optional<uint8_t> flags = reader.readByte();
    if (!flags)
        return corrupt();
    if (*flags & 0x80)
        return unsupported("alternative coder methods");
    const size_t idSize = *flags & 0x0F;
    if (idSize > 8)
        return corrupt();
    const uint8_t* id = reader.readBytes(idSize);
    if (!id)
        return corrupt();
    // The id is packed big-endian into methodId, at most eight bytes; for example bytes 03 01 01
    // give 0x030101.
    coder.methodId = 0;
    for (size_t i = 0; i < idSize; ++i)
        coder.methodId = coder.methodId << 8 | id[i];
    if (*flags & 0x10) {
        const std::optional<uint64_t> in = reader.readNumber(MaxStreamsPerCoder);
        const std::optional<uint64_t> out = reader.readNumber(MaxStreamsPerCoder);
        // A coder with no out stream would leave nothing to bind or to output.
        if (!in || !out || *out == 0)
            return corrupt();
        coder.numInStreams = static_cast<uint32_t>(*in);
        coder.numOutStreams = static_cast<uint32_t>(*out);
    }
    if (*flags & 0x20) {
        // The size is capped at the bytes left; an empty blob is accepted even when readBytes
        // gives no pointer for it.
        const std::optional<uint64_t> size = reader.readNumber(reader.remaining());
        const uint8_t* properties = size ? reader.readBytes(static_cast<size_t>(*size)) : nullptr;
        if (!size || (!properties && *size != 0))
            return corrupt();
        coder.properties.assign(properties, properties + *size);
    }
    return {};
}

// Reads one folder: its coders, then bind pairs joining out streams to in streams, then which in
// streams are fed from packed streams; totalOut out streams take totalOut - 1 bind pairs, leaving
// one as the folder's result.
SevenZipError parseFolder(SevenZipByteReader& reader, SevenZipFolder& folder)
{
    const std::optional<uint64_t> numCoders = reader.readNumber(MaxCoders);
    if (!numCoders || *numCoders == 0)
        return corrupt();
    folder.coders.resize(static_cast<size_t>(*numCoders));
    uint64_t totalIn = 0;
    uint64_t totalOut = 0;
    for (SevenZipCoder& coder : folder.coders) {
        if (SevenZipError error = parseCoder(reader, coder))
            return error;
        totalIn += coder.numInStreams;
        totalOut += coder.numOutStreams;
    }
    if (totalIn > MaxStreamsPerFolder || totalOut > MaxStreamsPerFolder)
        return corrupt();
    // Every out stream but the folder's output feeds exactly one in stream.
    const uint64_t numBindPairs = totalOut - 1;
    // Also catches totalOut of zero, whose numBindPairs wraps to the largest value, and totalIn of
    // zero; at least one in stream must stay unbound to take packed data.
    if (numBindPairs >= totalIn)
        return corrupt();
    std::vector<bool> inBound(static_cast<size_t>(totalIn), false);
    std::vector<bool> outBound(static_cast<size_t>(totalOut), false);
    for (uint64_t i = 0; i < numBindPairs; ++i) {
        // The caps keep each index inside its bit vector, and the vectors refuse an in or out
        // stream bound twice.
        const std::optional<uint64_t> in = reader.readNumber(totalIn - 1);
        const std::optional<uint64_t> out = reader.readNumber(totalOut - 1);
        if (!in || !out || inBound[*in] || outBound[*out])
            return corrupt();
        inBound[*in] = true;
        outBound[*out] = true;
        folder.bindPairs.push_back({static_cast<uint32_t>(*in), static_cast<uint32_t>(*out)});
    }
    // Example: two coders of one in and one out stream each give totalIn 2, totalOut 2, one bind
    // pair and one packed stream.
    const uint64_t numPacked = totalIn - numBindPairs;
    // A single packed stream's index is not stored: it is the one in stream no bind pair took.
    if (numPacked == 1) {
        for (uint32_t in = 0; in < totalIn; ++in) {
            if (!inBound[in])
                folder.packedStreams.push_back(in);
        }
    } else {
        for (uint64_t i = 0; i < numPacked; ++i) {
            const std::optional<uint64_t> in = reader.readNumber(totalIn - 1);
            if (!in || inBound[*in])
                return corrupt();
            inBound[*in] = true;
            folder.packedStreams.push_back(static_cast<uint32_t>(*in));
        }
    }
    // One size per out stream, filled in by parseUnpackInfo once every folder is read.
    folder.unpackSizes.assign(static_cast<size_t>(totalOut), 0);
    return {};
}

// Reads the unpack section: Folder id, folder count, external flag, each folder, then the
// CodersUnpackSize block, then optional Crc blocks of folder CRCs until End.
SevenZipError parseUnpackInfo(SevenZipByteReader& reader, SevenZipStreams& streams)
{
    const std::optional<uint64_t> id = reader.readNumber();
    // A folder takes at least two bytes.
    const std::optional<uint64_t> count = reader.readNumber(reader.remaining() / 2);
    const std::optional<uint8_t> external = reader.readByte();
    if (!id || *id != Folder || !count || !external)
        return corrupt();
    if (*external != 0)
        return unsupported("external folders");
    streams.folders.assign(static_cast<size_t>(*count), SevenZipFolder());
    for (SevenZipFolder& folder : streams.folders) {
        if (SevenZipError error = parseFolder(reader, folder))
            return error;
    }
    const std::optional<uint64_t> sizesId = reader.readNumber();
    if (!sizesId || *sizesId != CodersUnpackSize)
        return corrupt();
    // Sizes come after all folders, in folder order and out stream order within each.
    for (SevenZipFolder& folder : streams.folders) {
        for (uint64_t& size : folder.unpackSizes) {
            const std::optional<uint64_t> value = reader.readNumber();
            if (!value)
                return corrupt();
            size = *value;
        }
    }
    for (;;) {
        const std::optional<uint64_t> next = reader.readNumber();
        if (!next)
            return corrupt();
        if (*next == End)
            return {};
        if (*next != Crc)
            return corrupt();
        // Each Crc block holds one entry per folder; a later block overwrites earlier CRCs, and an
        // undefined entry clears one.
        std::vector<std::optional<uint32_t>> digests;
        if (!readDigests(reader, streams.folders.size(), digests))
            return corrupt();
        for (size_t i = 0; i < digests.size(); ++i)
            streams.folders[i].unpackCrc = digests[i];
    }
}

// Sizes of one folder's substreams: the stored ones, and the rest of the
// folder for the last.
bool assignSubStreamSizes(SevenZipByteReader* reader, const SevenZipFolder& folder, SevenZipStreams& streams)
{
    if (folder.numUnpackStreams == 0)
        return true;
    // Example: a folder of 100 bytes with three substreams and stored sizes 30 and 50 gives 30, 50
    // and 20.
    uint64_t left = folder.unpackSize();
    for (uint64_t i = 1; i < folder.numUnpackStreams; ++i) {
        // Each stored size is capped at what is left, so left never goes below zero; with no
        // reader, a folder of two or more substreams fails.
        const std::optional<uint64_t> size = reader ? reader->readNumber(left) : std::nullopt;
        if (!size)
            return false;
        streams.subStreamSizes.push_back(*size);
        left -= *size;
    }
    streams.subStreamSizes.push_back(left);
    return true;
}

// Reads the substreams section: optional NumUnpackStream counts per folder, an optional Size
// block, then Crc blocks until End; folders given no count keep the one they already hold.
SevenZipError parseSubStreamsInfo(SevenZipByteReader& reader, SevenZipStreams& streams)
{
    std::optional<uint64_t> id = reader.readNumber();
    if (id && *id == NumUnpackStream) {
        uint64_t total = 0;
        for (SevenZipFolder& folder : streams.folders) {
            // All but one substream of a folder have a stored size of at least a byte.
            const std::optional<uint64_t> count = reader.readNumber(reader.remaining() + 1);
            if (!count)
                return corrupt();
            folder.numUnpackStreams = *count;
            total += *count;
            // Total substreams, less one per folder, cannot exceed the bytes left, which bounds
            // the size and digest vectors made below.
            if (total > reader.remaining() + streams.folders.size())
                return corrupt();
        }
        id = reader.readNumber();
    }
    const bool haveSizes = id && *id == Size;
    for (const SevenZipFolder& folder : streams.folders) {
        // Without a Size block a folder can only be one substream of its whole size.
        if (!haveSizes && folder.numUnpackStreams > 1)
            return corrupt();
        if (!assignSubStreamSizes(haveSizes ? &reader : nullptr, folder, streams))
            return corrupt();
    }
    if (haveSizes)
        id = reader.readNumber();

    // A folder of one substream with a folder CRC lends it; the digests
    // below are for every other substream.
    uint64_t unknown = 0;
    // Example: folders of 1 substream with a CRC, 3, and 1 without a CRC leave 4 digests to read.
    for (const SevenZipFolder& folder : streams.folders) {
        if (!(folder.numUnpackStreams == 1 && folder.unpackCrc))
            unknown += folder.numUnpackStreams;
    }
    std::vector<std::optional<uint32_t>> digests(static_cast<size_t>(unknown));
    // Each Crc block refills every unknown digest; any other id before End fails.
    while (id && *id != End) {
        if (*id != Crc || !readDigests(reader, unknown, digests))
            return corrupt();
        id = reader.readNumber();
    }
    if (!id)
        return corrupt();
    // Substreams get CRCs in folder order, taking the stored digests in turn.
    size_t next = 0;
    for (const SevenZipFolder& folder : streams.folders) {
        if (folder.numUnpackStreams == 1 && folder.unpackCrc) {
            streams.subStreamCrcs.push_back(folder.unpackCrc);
            continue;
        }
        for (uint64_t i = 0; i < folder.numUnpackStreams; ++i)
            streams.subStreamCrcs.push_back(digests[next++]);
    }
    return {};
}

// Gives each folder its first packed stream and checks that they are there.
bool assignPackStreams(SevenZipStreams& streams)
{
    // Folders use the packed streams in order: folders of 1 and 2 packed streams start at 0 and 1
    // and need at least 3 pack sizes.
    uint64_t next = 0;
    for (SevenZipFolder& folder : streams.folders) {
        folder.firstPackStream = next;
        next += folder.packedStreams.size();
        if (next > streams.packSizes.size())
            return false;
    }
    return true;
}

} // namespace

// The one message every damaged header gets; callers cannot tell which check failed.
SevenZipError corrupt()
{
    return {SevenZipErrorKind::Corrupt, "the 7z archive's header is damaged"};
}

// Each section is optional but must come in this order, followed by the next id; anything else
// before End fails.
SevenZipError parseStreamsInfo(SevenZipByteReader& reader, SevenZipStreams& streams)
{
    std::optional<uint64_t> id = reader.readNumber();
    if (id && *id == PackInfo) {
        if (SevenZipError error = parsePackInfo(reader, streams))
            return error;
        id = reader.readNumber();
    }
    if (id && *id == UnpackInfo) {
        if (SevenZipError error = parseUnpackInfo(reader, streams))
            return error;
        id = reader.readNumber();
    }
    bool haveSubStreams = false;
    if (id && *id == SubStreamsInfo) {
        if (SevenZipError error = parseSubStreamsInfo(reader, streams))
            return error;
        haveSubStreams = true;
        id = reader.readNumber();
    }
    if (!id || *id != End)
        return corrupt();
    // Without a substreams section each folder is one substream of its whole unpacked size,
    // carrying the folder CRC.
    if (!haveSubStreams) {
        for (const SevenZipFolder& folder : streams.folders) {
            streams.subStreamSizes.push_back(folder.unpackSize());
            streams.subStreamCrcs.push_back(folder.unpackCrc);
        }
    }
    // Runs last, once both pack sizes and folders are read.
    if (!assignPackStreams(streams))
        return corrupt();
    return {};
}

} // namespace SevenZipStreamsParser
