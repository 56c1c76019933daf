#include "Archive/ZipExtraFields.h"

#include "Archive/ZipFormat.h"

namespace zipcontainer {

using namespace ZipFormat;

namespace {

// The zip64 extra holds, in this order, only the values whose ordinary
// field is all ones.
struct Zip64Needs {
    bool uncompressedSize;
    bool compressedSize;
    bool localHeaderOffset;

    bool any() const { return uncompressedSize || compressedSize || localHeaderOffset; }
};

ZipResult readZip64Extra(const std::uint8_t* data, std::size_t size, Zip64Needs needs, ZipFileInfo& info)
{
    std::size_t at = 0;
    auto take = [&](bool needed, std::uint64_t& value) {
        if (!needed)
            return true;
        if (size - at < 8)
            return false;
        value = read64(data + at);
        at += 8;
        return true;
    };
    if (!take(needs.uncompressedSize, info.uncompressedSize) || !take(needs.compressedSize, info.compressedSize) ||
        !take(needs.localHeaderOffset, info.localHeaderOffset))
        return ZipResult::BadArchive;
    return ZipResult::Ok;
}

// Calls visit(id, data, size) for every whole field until it answers false.
template <typename Visit>
void forEachField(const std::uint8_t* extra, std::size_t length, Visit visit)
{
    while (length >= 4) {
        std::uint16_t id = read16(extra);
        std::size_t size = read16(extra + 2);
        if (size > length - 4 || !visit(id, extra + 4, size))
            return;
        extra += 4 + size;
        length -= 4 + size;
    }
}

// The flags byte comes first; the modification time follows it only when
// its flag is set. A local header may add access and creation times after
// it, a central record never does.
std::optional<std::int64_t> timestampOf(const std::uint8_t* data, std::size_t size)
{
    if (size < TimestampModificationSize || !(data[0] & TimestampHasModification))
        return std::nullopt;
    return static_cast<std::int32_t>(read32(data + 1));
}

} // namespace

ZipResult readCentralExtraFields(const std::uint8_t* extra, std::size_t length, ZipFileInfo& info)
{
    Zip64Needs needs { info.uncompressedSize == Zip64Marker32, info.compressedSize == Zip64Marker32,
                       info.localHeaderOffset == Zip64Marker32 };
    bool sawZip64 = false;
    ZipResult result = ZipResult::Ok;
    forEachField(extra, length, [&](std::uint16_t id, const std::uint8_t* data, std::size_t size) {
        if (id == ExtraZip64 && !sawZip64) {
            sawZip64 = true;
            result = readZip64Extra(data, size, needs, info);
        } else if (id == ExtraAes && size >= AesExtraDataSize && data[2] == 'A' && data[3] == 'E') {
            info.aes = ZipAesInfo { read16(data), data[4], read16(data + 5) };
        } else if (id == ExtraTimestamp && !info.modificationTime) {
            info.modificationTime = timestampOf(data, size);
        }
        return result == ZipResult::Ok;
    });
    if (result != ZipResult::Ok)
        return result;
    if (needs.any() && !sawZip64)
        return ZipResult::BadArchive;
    return ZipResult::Ok;
}

std::optional<std::int64_t> extraModificationTime(const std::uint8_t* extra, std::size_t length)
{
    std::optional<std::int64_t> time;
    forEachField(extra, length, [&](std::uint16_t id, const std::uint8_t* data, std::size_t size) {
        if (id == ExtraTimestamp)
            time = timestampOf(data, size);
        return id != ExtraTimestamp;
    });
    return time;
}

} // namespace zipcontainer
