/*
 * Builds the bytes of the records the zip writer puts around each entry's data, with every number
 * little-endian through ZipFormat's append helpers. localHeader is written before the data, with a
 * zero CRC and zero or marker sizes. Once the data is written, localHeaderPatches gives the bytes
 * to write over it. centralRecord and endRecords come last, and each adds a zip64 field only for a
 * value above the ZipLimits bound. Each header's extra length is the sum of the same optional
 * fields that are then appended in that order, so the two must change together.
 */
#include "Archive/zip/ZipHeaders.h"

#include "Archive/zip/ZipFormat.h"

namespace zipcontainer::ZipHeaders {

using namespace ZipFormat;

namespace {

// The id and length words, then room for the uncompressed and compressed sizes, 8 bytes each.
constexpr std::uint16_t Zip64LocalExtraSize = 4 + 16;
// AES extra: 4-byte header plus version, the two vendor letters, strength and real method, 11
// bytes in all.
constexpr std::uint16_t AesExtraSize = 4 + AesExtraDataSize;
constexpr std::uint16_t TimestampExtraSize = 4 + TimestampModificationSize;
// The CRC field follows signature (4), version (2), flag (2), method (2) and DOS time and date
// (4): 4+2+2+2+4 = 14.
constexpr std::uint64_t LocalCrcOffset = 14;
constexpr std::uint16_t AesStrength256 = 3;

// Which central values overflow 32 bits and so go in the zip64 extra, in the order the format
// fixes: uncompressed, compressed, offset.
struct CentralZip64 {
    bool uncompressedSize;
    bool compressedSize;
    bool localHeaderOffset;

    bool any() const { return uncompressedSize || compressedSize || localHeaderOffset; }
    std::uint16_t dataSize() const
    {
        // Each true flag counts as 1: with both sizes overflowing but not the offset, 8 * 2 = 16
        // bytes.
        return static_cast<std::uint16_t>(8 * (uncompressedSize + compressedSize + localHeaderOffset));
    }
};

CentralZip64 centralZip64(const ZipWrittenEntry& entry, const ZipLimits& limits)
{
    // A value equal to maxValue32 still fits; only one above it moves to the extra.
    return { entry.uncompressedSize > limits.maxValue32, entry.compressedSize > limits.maxValue32,
             entry.localHeaderOffset > limits.maxValue32 };
}

std::uint32_t field32(std::uint64_t value, bool overflows)
{
    // All ones tells a reader to take the value from the zip64 extra.
    return overflows ? Zip64Marker32 : static_cast<std::uint32_t>(value);
}

void appendAesExtra(std::vector<std::uint8_t>& out, const ZipWrittenEntry& entry)
{
    append16(out, ExtraAes);
    append16(out, AesExtraDataSize);
    append16(out, AesVersion1);
    out.push_back('A');
    out.push_back('E');
    out.push_back(AesStrength256);
    append16(out, entry.realMethod);
}

// The same field in both headers: the modification time alone.
void appendTimestampExtra(std::vector<std::uint8_t>& out, const ZipWrittenEntry& entry)
{
    if (!entry.modificationTime)
        return;
    append16(out, ExtraTimestamp);
    append16(out, TimestampModificationSize);
    out.push_back(TimestampHasModification);
    // A negative time keeps its two's-complement bits, so a reader that takes the field as signed
    // gets it back.
    append32(out, static_cast<std::uint32_t>(*entry.modificationTime));
}

std::uint16_t timestampExtraSize(const ZipWrittenEntry& entry)
{
    return entry.modificationTime ? TimestampExtraSize : 0;
}

std::uint16_t versionNeeded(bool zip64)
{
    return zip64 ? VersionZip64 : VersionDefault;
}

} // namespace

std::vector<std::uint8_t> localHeader(const ZipWrittenEntry& entry)
{
    // With all three fields: 20 + 9 + 11 = 40 bytes of extra.
    std::uint16_t extraLength = static_cast<std::uint16_t>((entry.hasLocalZip64 ? Zip64LocalExtraSize : 0) +
                                                           timestampExtraSize(entry) +
                                                           (entry.isAes ? AesExtraSize : 0));
    std::vector<std::uint8_t> out;
    out.reserve(LocalHeaderSize + entry.name.size() + extraLength);
    append32(out, LocalHeaderSignature);
    append16(out, versionNeeded(entry.hasLocalZip64));
    append16(out, entry.flag);
    append16(out, entry.method);
    append32(out, entry.dosDateTime);
    append32(out, 0); // CRC
    // With a zip64 extra the ordinary fields always point to it.
    append32(out, entry.hasLocalZip64 ? Zip64Marker32 : 0);
    append32(out, entry.hasLocalZip64 ? Zip64Marker32 : 0);
    append16(out, static_cast<std::uint16_t>(entry.name.size()));
    append16(out, extraLength);
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    // The zip64 extra comes first in the extra field, so its sizes lie at a fixed offset that
    // localHeaderPatches relies on.
    if (entry.hasLocalZip64) {
        append16(out, ExtraZip64);
        append16(out, Zip64LocalExtraSize - 4);
        append64(out, 0);
        append64(out, 0);
    }
    appendTimestampExtra(out, entry);
    if (entry.isAes)
        appendAesExtra(out, entry);
    return out;
}

std::vector<ZipPatch> localHeaderPatches(const ZipWrittenEntry& entry)
{
    std::vector<ZipPatch> patches;
    ZipPatch sizes { LocalCrcOffset, {} };
    append32(sizes.bytes, entry.crc);
    // Without zip64, one patch covers CRC, compressed and uncompressed size, which lie next to
    // each other from offset 14.
    if (!entry.hasLocalZip64) {
        append32(sizes.bytes, static_cast<std::uint32_t>(entry.compressedSize));
        append32(sizes.bytes, static_cast<std::uint32_t>(entry.uncompressedSize));
        patches.push_back(std::move(sizes));
        return patches;
    }
    patches.push_back(std::move(sizes));
    // Past the fixed header, the name and the extra's id and length words, to the two 64-bit
    // sizes.
    ZipPatch zip64 { LocalHeaderSize + entry.name.size() + 4, {} };
    append64(zip64.bytes, entry.uncompressedSize);
    append64(zip64.bytes, entry.compressedSize);
    patches.push_back(std::move(zip64));
    return patches;
}

std::vector<std::uint8_t> centralRecord(const ZipWrittenEntry& entry, const ZipLimits& limits)
{
    CentralZip64 zip64 = centralZip64(entry, limits);
    std::uint16_t extraLength = static_cast<std::uint16_t>((zip64.any() ? 4 + zip64.dataSize() : 0) +
                                                           timestampExtraSize(entry) +
                                                           (entry.isAes ? AesExtraSize : 0));
    // A local zip64 extra alone also raises the version, so both headers claim the same one.
    std::uint16_t needed = versionNeeded(zip64.any() || entry.hasLocalZip64);
    std::vector<std::uint8_t> out;
    out.reserve(CentralHeaderSize + entry.name.size() + extraLength);
    append32(out, CentralHeaderSignature);
    // Made by: Unix host in the high byte, so readers take a mode from the upper half of the
    // external attributes.
    append16(out, static_cast<std::uint16_t>(HostUnix << 8 | needed));
    append16(out, needed);
    append16(out, entry.flag);
    append16(out, entry.method);
    append32(out, entry.dosDateTime);
    append32(out, entry.crc);
    append32(out, field32(entry.compressedSize, zip64.compressedSize));
    append32(out, field32(entry.uncompressedSize, zip64.uncompressedSize));
    append16(out, static_cast<std::uint16_t>(entry.name.size()));
    append16(out, extraLength);
    append16(out, 0); // comment
    append16(out, 0); // disk
    append16(out, 0); // internal attributes
    append32(out, entry.externalAttributes);
    append32(out, field32(entry.localHeaderOffset, zip64.localHeaderOffset));
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    if (zip64.any()) {
        append16(out, ExtraZip64);
        append16(out, zip64.dataSize());
        if (zip64.uncompressedSize)
            append64(out, entry.uncompressedSize);
        if (zip64.compressedSize)
            append64(out, entry.compressedSize);
        if (zip64.localHeaderOffset)
            append64(out, entry.localHeaderOffset);
    }
    appendTimestampExtra(out, entry);
    if (entry.isAes)
        appendAesExtra(out, entry);
    return out;
}

std::vector<std::uint8_t> endRecords(std::uint64_t entries, std::uint64_t directoryOffset, std::uint64_t directorySize,
                                     const std::vector<std::uint8_t>& comment, const ZipLimits& limits)
{
    bool manyEntries = entries > limits.maxCount16;
    bool bigSize = directorySize > limits.maxValue32;
    bool farOffset = directoryOffset > limits.maxValue32;
    std::vector<std::uint8_t> out;
    // Any one overflow needs the zip64 end record, although only the overflowing end-record fields
    // carry markers.
    if (manyEntries || bigSize || farOffset) {
        // The zip64 end record is written straight after the central directory; the locator points
        // at it there.
        std::uint64_t zip64End = directoryOffset + directorySize;
        append32(out, Zip64EndRecordSignature);
        // The size excludes the signature and this size field: 56 - 12 = 44.
        append64(out, Zip64EndRecordSize - 12);
        append16(out, static_cast<std::uint16_t>(HostUnix << 8 | VersionZip64));
        append16(out, VersionZip64);
        append32(out, 0); // this disk
        append32(out, 0); // disk of the directory
        append64(out, entries);
        append64(out, entries);
        append64(out, directorySize);
        append64(out, directoryOffset);
        append32(out, Zip64LocatorSignature);
        append32(out, 0);
        append64(out, zip64End);
        append32(out, 1); // disks in all
    }
    // Above maxCount16 both entry counts read 0xFFFF; the true count is in the zip64 record.
    std::uint16_t count = manyEntries ? Zip64Marker16 : static_cast<std::uint16_t>(entries);
    append32(out, EndRecordSignature);
    append16(out, 0);
    append16(out, 0);
    append16(out, count);
    append16(out, count);
    append32(out, field32(directorySize, bigSize));
    append32(out, field32(directoryOffset, farOffset));
    append16(out, static_cast<std::uint16_t>(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

} // namespace zipcontainer::ZipHeaders
