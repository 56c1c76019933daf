/*
 * Finds a rar 4 symbolic link's target by walking the archive's block headers from just after the
 * marker, counting file headers until the index-th. That header must carry the checksum and low
 * size the library reported, a Unix mode of a link, and stored, unencrypted, unsplit data no
 * longer than MaxTarget. The data is then read from just after the header and checked with zlib's
 * crc32. Every way out gives either the target or a cause string, with Hidden for encrypted or
 * volume-spanning cases and Unreadable for the rest.
 */
#include "Archive/rar/Rar4LinkTarget.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>

#include <zlib.h>

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace {

constexpr std::array<uint8_t, 7> Marker = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr uint8_t MainHeader = 0x73;
constexpr uint8_t FileHeader = 0x74;
constexpr uint8_t EndHeader = 0x7B;
// Blocks whose size is followed by the size of data after the header.
constexpr uint16_t LongBlock = 0x8000;
constexpr uint16_t MainVolume = 0x0001;
constexpr uint16_t MainEncryptedHeaders = 0x0080;
constexpr uint16_t FileSplit = 0x0003;
constexpr uint16_t FileEncrypted = 0x0004;
constexpr uint16_t FileLargeSizes = 0x0100;
constexpr uint8_t HostUnix = 3;
constexpr uint8_t Stored = 0x30;
// Room the library gives a target; a longer one is no link it would make.
constexpr uint32_t MaxTarget = 4095;
// The fixed part of a file header, up to its name, and the high halves of
// its sizes that may follow.
constexpr size_t FileHeaderFixed = 32;
constexpr size_t FileHeaderLarge = FileHeaderFixed + 8;
// Far more blocks than any archive a link is read from: a hostile file of
// empty blocks ends instead of being walked for ever.
constexpr size_t MaxBlocks = size_t(1) << 24;

const char* const Unreadable = "its target could not be read";
const char* const Hidden = "it is encrypted or split across volumes, so its target could not be read";

// Little-endian: bytes {0x34, 0x12} with count 2 give 0x1234.
uint32_t little(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

namespace Rar4LinkTarget {

Result read(const std::string& archivePath, size_t index, uint32_t crc, uint64_t size)
{
    platform::UniqueFd fd(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return Unreadable;
    std::array<uint8_t, Marker.size()> marker {};
    if (platform::readAllAt(fd.get(), marker.data(), marker.size(), 0) != marker.size() || marker != Marker)
        return Unreadable;
    // The first block header starts right after the marker.
    uint64_t position = Marker.size();
    size_t files = 0;
    for (size_t blocks = 0; blocks < MaxBlocks; ++blocks) {
        // Each block reads enough for the largest file header; near the end of the file fewer
        // bytes come, so every check uses *got.
        std::array<uint8_t, FileHeaderLarge> fixed {};
        const std::optional<size_t> got = platform::readAllAt(fd.get(), fixed.data(), fixed.size(), position);
        if (!got || *got < 7)
            return Unreadable;
        const uint8_t type = fixed[2];
        const auto flags = static_cast<uint16_t>(little(&fixed[3], 2));
        const uint32_t headerSize = little(&fixed[5], 2);
        const bool hasData = (flags & LongBlock) || type == FileHeader;
        // A header size below 7 is refused so that position always moves on, and a data size needs
        // the bytes up to offset 11.
        if (headerSize < 7 || (hasData && *got < 11))
            return Unreadable;
        const bool large = type == FileHeader && (flags & FileLargeSizes);
        if (large && *got < FileHeaderLarge)
            return Unreadable;
        // Low half 0x10 and high half 1 give 0x100000010 bytes of data.
        const uint64_t dataSize =
            (hasData ? little(&fixed[7], 4) : 0) | (large ? uint64_t(little(&fixed[32], 4)) << 32 : 0);
        if (type == MainHeader && (flags & (MainVolume | MainEncryptedHeaders)))
            return Hidden;
        if (type == EndHeader)
            return Unreadable;
        // The post-increment compares the count before this header, so index 0 is the first file
        // header, and every file header is counted.
        if (type == FileHeader && files++ == index) {
            // The checksum and the low 32 bits of the size must match what the library read, so no
            // other entry's data is taken as the target.
            if (*got < FileHeaderFixed || little(&fixed[16], 4) != crc || little(&fixed[11], 4) != (size & 0xFFFFFFFF))
                return Unreadable;
            const uint32_t mode = little(&fixed[28], 4);
            if (fixed[15] != HostUnix || !S_ISLNK(mode))
                return Unreadable;
            if (flags & (FileEncrypted | FileSplit))
                return Hidden;
            // A large header is refused even when it fits, and the data size must equal the
            // unpacked size.
            if (fixed[25] != Stored || dataSize > MaxTarget || dataSize != little(&fixed[11], 4) || large)
                return Unreadable;
            std::string target(dataSize, '\0');
            // The link's data starts right after its header.
            if (platform::readAllAt(fd.get(), target.data(), target.size(), position + headerSize) != target.size())
                return Unreadable;
            const uLong sum = ::crc32(0, reinterpret_cast<const Bytef*>(target.data()), static_cast<uInt>(target.size()));
            // A target that is empty or contains a NUL is reported as damaged, like a checksum
            // mismatch.
            if (sum != crc || target.empty() || target.find('\0') != std::string::npos)
                return "its data is damaged (checksum mismatch)";
            return target;
        }
        // The next block starts after this header and its data.
        position += headerSize + dataSize;
    }
    return Unreadable;
}

} // namespace Rar4LinkTarget
