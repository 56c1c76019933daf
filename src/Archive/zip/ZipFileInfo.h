#pragma once
// The records the zip reader hands out: what the archive says about itself
// and about each entry, as stored. Names and comments are raw bytes; the
// container never decodes them.

#include "Archive/core/DosDateTime.h"
#include "Archive/zip/ZipFormat.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zipcontainer {

struct ZipGlobalInfo {
    std::uint64_t numberOfEntries = 0;
    // The bytes before the central directory: the entries' data with their
    // local headers.
    std::uint64_t dataSize = 0;
    std::vector<std::uint8_t> comment;
};

// The date and time of an entry, as the DOS fields hold them.
using ZipDosDate = DosDateTime::Parts;

// The WinZip-AES extra field (0x9901) of an entry of method 99.
struct ZipAesInfo {
    std::uint16_t vendorVersion = 0; // 1 = AE-1, 2 = AE-2
    std::uint8_t strength = 0; // 1, 2 or 3: AES-128, -192, -256
    std::uint16_t method = 0; // the real compression method
};

struct ZipFileInfo {
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flag = 0;
    // As stored: 99 for a WinZip-AES entry (the real method is in aes).
    std::uint16_t compressionMethod = 0;
    // DOS time in the low half, DOS date in the high half.
    std::uint32_t dosDateTime = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t internalAttributes = 0;
    // The upper 16 bits hold a Unix mode when the entry was made on Unix.
    std::uint32_t externalAttributes = 0;
    // Where the entry's local header starts in the archive file.
    std::uint64_t localHeaderOffset = 0;
    std::vector<std::uint8_t> name;
    std::vector<std::uint8_t> comment;
    std::optional<ZipAesInfo> aes;
    // Seconds since 1970 UTC, from the extra fields when the entry has a
    // time there (ZipExtraFields says which one counts): unlike the DOS
    // fields, which hold the writer's local time, it names one moment in
    // every time zone. Once the entry is opened, its local header's value
    // wins, as that header is the one written with the data.
    std::optional<std::int64_t> modificationTime;
    // The fraction of that second: NTFS times keep tenths of microseconds.
    std::uint32_t modificationNanoseconds = 0;
    // The name is the UTF-8 one of a Unicode Path field, not the stored bytes.
    bool hasUnicodeName = false;

    bool isEncrypted() const { return (flag & ZipFormat::FlagEncrypted) != 0; }
    // PKWARE strong encryption, which masked headers belong to: no password
    // reads it here.
    bool isStrongEncrypted() const
    {
        return (flag & (ZipFormat::FlagStrongEncryption | ZipFormat::FlagMaskedHeaders)) != 0;
    }
    // The bit the writer sets for UTF-8 names, or a name taken from a
    // Unicode Path field.
    bool isUtf8() const { return (flag & ZipFormat::FlagUtf8) != 0 || hasUnicodeName; }
};

// Where an entry's central record lies, so it can be found again, also in
// another open of the same archive.
struct ZipFilePos {
    std::uint64_t centralOffset = 0;
    std::uint64_t index = 0;

    bool operator==(const ZipFilePos&) const = default;
};

// DOS fields to date parts and back (DosDateTime).
inline ZipDosDate zipDosDate(std::uint32_t dosDateTime)
{
    return DosDateTime::decode(dosDateTime);
}
inline std::uint32_t zipDosDateTime(const ZipDosDate& date)
{
    return DosDateTime::encode(date);
}

} // namespace zipcontainer
