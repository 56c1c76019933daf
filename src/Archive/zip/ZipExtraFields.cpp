#include "Archive/zip/ZipExtraFields.h"

#include "base/text/StringEncoding.h"
#include "base/text/WindowsFileTime.h"
#include "Archive/zip/ZipFormat.h"

#include <array>
#include <zlib.h>

namespace zipcontainer {

using namespace ZipFormat;

namespace {

constexpr std::size_t NtfsReservedSize = 4;
constexpr std::size_t InfoZipUnixTimesSize = 8;
constexpr std::size_t UnicodePathHeaderSize = 5;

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

// Calls visit(id, data, size) for every whole record until it answers false.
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
std::optional<ZipExtraTime> timestampOf(const std::uint8_t* data, std::size_t size)
{
    if (size < TimestampModificationSize || !(data[0] & TimestampHasModification))
        return std::nullopt;
    return ZipExtraTime { static_cast<std::int32_t>(read32(data + 1)), 0 };
}

// The NTFS field's attributes are tagged records of their own, after four
// reserved bytes. A time of zero is a time the writer did not know.
std::optional<ZipExtraTime> ntfsTimeOf(const std::uint8_t* data, std::size_t size)
{
    if (size < NtfsReservedSize)
        return std::nullopt;
    std::optional<ZipExtraTime> time;
    forEachField(data + NtfsReservedSize, size - NtfsReservedSize,
                 [&](std::uint16_t tag, const std::uint8_t* attribute, std::size_t attributeSize) {
                     if (tag != NtfsTimesTag)
                         return true;
                     if (std::uint64_t units = attributeSize >= NtfsTimesSize ? read64(attribute) : 0)
                         time = ZipExtraTime { WindowsFileTime::unixSeconds(units),
                                               WindowsFileTime::nanoseconds(units) };
                     return false;
                 });
    return time;
}

std::optional<ZipExtraTime> infoZipUnixTimeOf(const std::uint8_t* data, std::size_t size)
{
    if (size < InfoZipUnixTimesSize)
        return std::nullopt;
    return ZipExtraTime { static_cast<std::int64_t>(read32(data + 4)), 0 };
}

// The fields that may hold the modification time, the one that counts first.
using TimeReader = std::optional<ZipExtraTime> (*)(const std::uint8_t*, std::size_t);
constexpr std::array<std::pair<std::uint16_t, TimeReader>, 3> TimeFields { {
    { ExtraTimestamp, timestampOf },
    { ExtraNtfs, ntfsTimeOf },
    { ExtraInfoZipUnix, infoZipUnixTimeOf },
} };

// The times of one extra area, by their field's rank in TimeFields.
class TimeChoice {
public:
    // Whether the field is one of the time fields.
    bool offer(std::uint16_t id, const std::uint8_t* data, std::size_t size)
    {
        for (std::size_t rank = 0; rank < TimeFields.size(); ++rank) {
            if (TimeFields[rank].first != id)
                continue;
            if (!times_[rank])
                times_[rank] = TimeFields[rank].second(data, size);
            return true;
        }
        return false;
    }
    std::optional<ZipExtraTime> best() const
    {
        for (const std::optional<ZipExtraTime>& time : times_)
            if (time)
                return time;
        return std::nullopt;
    }

private:
    std::array<std::optional<ZipExtraTime>, TimeFields.size()> times_;
};

// The field's UTF-8 name, when it holds one and the CRC it carries is the
// stored name's. A field that holds no name, or no UTF-8, is no name: a
// later field may hold the good one.
std::optional<std::vector<std::uint8_t>> unicodePathOf(const std::uint8_t* data, std::size_t size,
                                                       const std::vector<std::uint8_t>& storedName)
{
    if (size <= UnicodePathHeaderSize || data[0] != UnicodePathVersion)
        return std::nullopt;
    uLong crc = crc32(0L, storedName.data(), static_cast<uInt>(storedName.size()));
    if (crc != read32(data + 1))
        return std::nullopt;
    const std::uint8_t* name = data + UnicodePathHeaderSize;
    const std::size_t length = size - UnicodePathHeaderSize;
    if (!StringEncoding::decode(name, length, StringEncoding::kUTF8StringEncoding))
        return std::nullopt;
    return std::vector<std::uint8_t>(name, name + length);
}

} // namespace

ZipResult readCentralExtraFields(const std::uint8_t* extra, std::size_t length, ZipFileInfo& info)
{
    Zip64Needs needs { info.uncompressedSize == Zip64Marker32, info.compressedSize == Zip64Marker32,
                       info.localHeaderOffset == Zip64Marker32 };
    bool sawZip64 = false;
    ZipResult result = ZipResult::Ok;
    TimeChoice times;
    std::optional<std::vector<std::uint8_t>> unicodeName;
    forEachField(extra, length, [&](std::uint16_t id, const std::uint8_t* data, std::size_t size) {
        if (times.offer(id, data, size))
            return true;
        if (id == ExtraZip64 && !sawZip64) {
            sawZip64 = true;
            result = readZip64Extra(data, size, needs, info);
        } else if (id == ExtraAes && size >= AesExtraDataSize && data[2] == 'A' && data[3] == 'E') {
            info.aes = ZipAesInfo { read16(data), data[4], read16(data + 5) };
        } else if (id == ExtraUnicodePath && !unicodeName) {
            unicodeName = unicodePathOf(data, size, info.name);
        }
        return result == ZipResult::Ok;
    });
    if (result != ZipResult::Ok)
        return result;
    if (needs.any() && !sawZip64)
        return ZipResult::BadArchive;
    if (std::optional<ZipExtraTime> time = times.best()) {
        info.modificationTime = time->seconds;
        info.modificationNanoseconds = time->nanoseconds;
    }
    if (unicodeName) {
        info.name = std::move(*unicodeName);
        info.hasUnicodeName = true;
    }
    return ZipResult::Ok;
}

std::optional<ZipExtraTime> extraModificationTime(const std::uint8_t* extra, std::size_t length)
{
    TimeChoice times;
    forEachField(extra, length, [&](std::uint16_t id, const std::uint8_t* data, std::size_t size) {
        times.offer(id, data, size);
        return true;
    });
    return times.best();
}

} // namespace zipcontainer
