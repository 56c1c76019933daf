/*
 * Writes zip archives in memory. Each Item gets a local header followed by its name and its stored
 * or raw-deflated data, plus a central directory record that is appended afterwards. An end record
 * pointing at the directory closes the archive. commonFields supplies the fields both headers
 * share, so a declared size or a packed-size delta lies in both places, while a declared name
 * length reaches only the directory. All integers are little-endian.
 */
#include "ZipBytes.h"

#include "Compression.h"

#include <zlib.h>

namespace ZipBytes {

namespace {

constexpr uint16_t Version = 20;
constexpr uint16_t MadeOnUnix = 3 << 8;
constexpr uint16_t Utf8Flag = 0x0800;
// 2022-11-30 17:45:20 in DOS form.
constexpr uint16_t DosTime = (17 << 11) | (45 << 5) | (20 / 2);
// DOS dates count years from 1980 in the top seven bits, then the month and the day. The time
// beside it stores seconds halved.
constexpr uint16_t DosDate = ((2022 - 1980) << 9) | (11 << 5) | 30;

void put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The fields the local header and the directory record share, from the version needed on.
std::string commonFields(const Item& item, uint32_t crc, uint32_t packedSize, uint16_t nameLength)
{
    std::string out;
    put16(out, Version);
    put16(out, Utf8Flag);
    put16(out, item.deflated ? 8 : 0);
    put16(out, DosTime);
    put16(out, DosDate);
    put32(out, crc);
    // The cast turns a negative delta into a wrapped unsigned value, so it shrinks the stated
    // size.
    put32(out, packedSize + static_cast<uint32_t>(item.packedSizeDelta));
    put32(out, item.declaredSize.value_or(static_cast<uint32_t>(item.data.size())));
    put16(out, nameLength);
    put16(out, 0); // extra field length
    return out;
}

} // namespace

Item fileItem(std::string name, std::string data)
{
    Item item;
    item.name = std::move(name);
    item.data = std::move(data);
    return item;
}

Item folderItem(std::string name)
{
    Item item = fileItem(std::move(name), "");
    item.mode = FolderMode;
    return item;
}

Item linkItem(std::string name, std::string target)
{
    Item item = fileItem(std::move(name), std::move(target));
    item.mode = LinkMode;
    return item;
}

std::string archive(const std::vector<Item>& items)
{
    std::string out;
    std::string directory;
    std::vector<uint32_t> localOffsets;
    for (const Item& item : items) {
        const std::string packed = item.deflated ? Compression::rawDeflate(item.data) : item.data;
        // The CRC covers the unpacked data, whichever method is used.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
        const auto packedSize = static_cast<uint32_t>(packed.size());
        const auto nameLength = static_cast<uint16_t>(item.name.size());
        if (item.sharesLocalHeaderOf) {
            // at() needs the shared index to name an earlier item. None of this item's own bytes
            // are written to the local area.
            localOffsets.push_back(localOffsets.at(*item.sharesLocalHeaderOf));
        } else {
            localOffsets.push_back(static_cast<uint32_t>(out.size()));
            put32(out, 0x04034B50);
            out += commonFields(item, crc, packedSize, nameLength) + item.name + packed;
        }
        put32(directory, 0x02014B50);
        put16(directory, MadeOnUnix | Version);
        directory += commonFields(item, crc, packedSize, item.declaredNameLength.value_or(nameLength));
        put16(directory, 0); // comment length
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // The Unix mode goes in the high half of the external attributes, matching the Unix host
        // byte in the version-made-by field.
        put32(directory, item.mode << 16);
        put32(directory, localOffsets.back());
        directory += item.name;
    }
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    // The end record is 22 bytes: signature, two disk numbers, two entry counts, the directory's
    // size and offset, and a zero comment length.
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(items.size()));
    put16(out, static_cast<uint32_t>(items.size()));
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace ZipBytes
