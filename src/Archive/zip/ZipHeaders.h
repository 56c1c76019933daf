#pragma once
// The records the zip writer puts around the data: local header, central
// record, and the end records. A zip64 field appears only where a value
// overflows its ordinary field; the limits say when that is, so tests can
// make small values overflow.

#include <cstdint>
#include <optional>
#include <vector>

namespace zipcontainer {

struct ZipLimits {
    // The largest size or offset an ordinary 32-bit field holds (all ones
    // would read as the zip64 marker).
    std::uint64_t maxValue32 = 0xFFFFFFFE;
    // The largest entry count the end record holds.
    std::uint64_t maxCount16 = 0xFFFE;
};

// One entry as the writer records it.
struct ZipWrittenEntry {
    std::vector<std::uint8_t> name;
    std::uint16_t flag = 0;
    // 99 for WinZip-AES; the real one is realMethod.
    std::uint16_t method = 0;
    std::uint16_t realMethod = 0;
    bool isAes = false;
    std::uint32_t dosDateTime = 0;
    // Written as an extended-timestamp field in both headers when set.
    std::optional<std::int32_t> modificationTime;
    std::uint32_t crc = 0;
    // With WinZip-AES: salt, verifier, data and code.
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t localHeaderOffset = 0;
    // The local header carries a zip64 extra (room for both sizes).
    bool hasLocalZip64 = false;
};

namespace ZipHeaders {

// Bytes to write over a header already written, at an offset from its start.
struct ZipPatch {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// With zeros for the CRC and sizes, which are known only at the entry's end.
std::vector<std::uint8_t> localHeader(const ZipWrittenEntry& entry);
// The CRC and sizes for the local header, once the data is written.
std::vector<ZipPatch> localHeaderPatches(const ZipWrittenEntry& entry);

std::vector<std::uint8_t> centralRecord(const ZipWrittenEntry& entry, const ZipLimits& limits);
// The zip64 end record and locator when needed, then the end record.
std::vector<std::uint8_t> endRecords(std::uint64_t entries, std::uint64_t directoryOffset, std::uint64_t directorySize,
                                     const std::vector<std::uint8_t>& comment, const ZipLimits& limits);

} // namespace ZipHeaders

} // namespace zipcontainer
