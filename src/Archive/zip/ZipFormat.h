#pragma once
// The numbers of the zip file format (record signatures, fixed record sizes,
// flag bits, methods, extra-field ids) and the little-endian field access
// every record needs. All multi-byte numbers in a zip are little-endian.

#include <cstdint>
#include <vector>

namespace zipcontainer::ZipFormat {

inline constexpr std::uint32_t LocalHeaderSignature = 0x04034B50;
inline constexpr std::uint32_t CentralHeaderSignature = 0x02014B50;
inline constexpr std::uint32_t EndRecordSignature = 0x06054B50;
inline constexpr std::uint32_t Zip64EndRecordSignature = 0x06064B50;
inline constexpr std::uint32_t Zip64LocatorSignature = 0x07064B50;

inline constexpr std::uint32_t LocalHeaderSize = 30;
inline constexpr std::uint32_t CentralHeaderSize = 46;
inline constexpr std::uint32_t EndRecordSize = 22;
inline constexpr std::uint32_t Zip64EndRecordSize = 56;
inline constexpr std::uint32_t Zip64LocatorSize = 20;
// The end record may be followed by a comment of up to 65535 bytes.
inline constexpr std::uint32_t MaxCommentSize = 0xFFFF;

inline constexpr std::uint16_t FlagEncrypted = 0x0001;
inline constexpr std::uint16_t FlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t FlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t FlagUtf8 = 0x0800;
// Central directory encryption hides the local headers.
inline constexpr std::uint16_t FlagMaskedHeaders = 0x2000;

inline constexpr std::uint16_t MethodStored = 0;
inline constexpr std::uint16_t MethodDeflated = 8;
inline constexpr std::uint16_t MethodAes = 99;

inline constexpr std::uint16_t ExtraZip64 = 0x0001;
inline constexpr std::uint16_t ExtraAes = 0x9901;
// The extended timestamp ("UT"): a flags byte, then the times its flags name,
// each a signed 32-bit count of seconds since 1970 UTC.
inline constexpr std::uint16_t ExtraTimestamp = 0x5455;
inline constexpr std::uint8_t TimestampHasModification = 0x01;
inline constexpr std::uint16_t TimestampModificationSize = 5;
// The NTFS field: four reserved bytes, then tagged attributes; tag 1 holds
// the modification, access and creation times, each a 64-bit count of
// 100-nanosecond units since 1601 UTC.
inline constexpr std::uint16_t ExtraNtfs = 0x000A;
inline constexpr std::uint16_t NtfsTimesTag = 1;
inline constexpr std::uint16_t NtfsTimesSize = 24;
// The old Info-ZIP Unix field ("UX"): access, then modification time, each
// an unsigned 32-bit count of seconds since 1970 UTC; a local header may add
// the owner's ids.
inline constexpr std::uint16_t ExtraInfoZipUnix = 0x5855;
// The Info-ZIP Unicode Path field ("up"): version 1, the CRC-32 of the name
// stored in the header, then the name in UTF-8. A CRC that does not match
// means the name was changed by a tool that did not know the field.
inline constexpr std::uint16_t ExtraUnicodePath = 0x7075;
inline constexpr std::uint8_t UnicodePathVersion = 1;
inline constexpr std::uint16_t AesExtraDataSize = 7;
// AE-1 keeps the CRC-32 of the data; AE-2 stores 0 and relies on the code.
inline constexpr std::uint16_t AesVersion1 = 1;
inline constexpr std::uint16_t AesVersion2 = 2;

// A 32-bit field or a 16-bit count holding all ones points to the zip64 extra.
inline constexpr std::uint32_t Zip64Marker32 = 0xFFFFFFFF;
inline constexpr std::uint16_t Zip64Marker16 = 0xFFFF;

inline constexpr std::uint16_t VersionDefault = 20;
inline constexpr std::uint16_t VersionZip64 = 45;
// The upper byte of "version made by": 3 says the external attributes hold a
// Unix mode in their upper half.
inline constexpr std::uint16_t HostUnix = 3;
// The low byte of the external attributes holds the MS-DOS attributes.
inline constexpr std::uint32_t DosReadOnly = 0x01;
inline constexpr std::uint32_t DosFolder = 0x10;

// The traditional encryption header in front of the data.
inline constexpr std::uint32_t TraditionalHeaderSize = 12;

inline std::uint16_t read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t read32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t read64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(read32(p)) | static_cast<std::uint64_t>(read32(p + 4)) << 32;
}

inline void append16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void append32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    append16(out, static_cast<std::uint16_t>(value));
    append16(out, static_cast<std::uint16_t>(value >> 16));
}

inline void append64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    append32(out, static_cast<std::uint32_t>(value));
    append32(out, static_cast<std::uint32_t>(value >> 32));
}

} // namespace zipcontainer::ZipFormat
